/*
 * Checks the layout of the service report by writing it to a PDF and reading the words back with
 * pdftotext. longContent makes a report of several pages with texts too long for their cells,
 * wordsOf turns the PDF into words with page and box, and contains finds a text again even if it
 * was wrapped. The tests then look for overlaps, missing texts and wrong page numbers, and for the
 * error on a path that cannot be written.
 */
#include "widgets/ServiceReportDocument.h"

#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct TWord
{
    // Counted from 1 once filled in by wordsOf; the box is measured from the top left of that
    // page, with y growing downwards.
    int Page = 0;
    QRectF Box;
    QString Text;
};

// The words of a PDF with their boxes, as poppler's pdftotext -bbox lays them out.
QList<TWord> wordsOf(const QString &pdf)
{
    QProcess pdftotext;
    // The last argument "-" sends the result to standard output, where it is read below.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // Also false if the program could not be started. The empty list then fails the word count in
    // the test.
    if (!pdftotext.waitForFinished(60000))
        return {};
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // Matches either the start of a page or a word with its four coordinates, so one pass in
    // document order shows which page a word belongs to.
    const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<TWord> words;
    int page = 0;
    for (auto match = tag.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            // Starts from 0, so the first page tag makes it 1.
            ++page;
            continue;
        }
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        // The fonts set "fi" and "fl" as ligatures.
        QString text = m.captured(5);
        text.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
        words << TWord{page, QRectF(topLeft, bottomRight), text};
    }
    return words;
}

// Whether text stands in the PDF whole, or wrapped over words that follow each other on one page
// (other cells of the row may come between them in reading order).
bool contains(const QList<TWord> &words, QString text)
{
    // Words come without spaces, so the text is compared without them too: "12.34 m3/h" becomes
    // "12.34m3/h", the word "12.34" takes off its start and "m3/h" remains to be found.
    text.remove(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString rest = text;
        // Stays on the page of the first word, so a text split by a page break does not count as
        // found.
        for (qsizetype j = i; j < words.size() && words[j].Page == words[i].Page && !rest.isEmpty(); ++j) {
            // The word at i has to begin the text, or the next start is tried. Later words that do
            // not fit are passed over, since they may belong to a neighbouring cell.
            if (rest.startsWith(words[j].Text))
                rest.remove(0, words[j].Text.size());
            else if (j == i)
                break;
        }
        if (rest.isEmpty())
            return true;
    }
    return false;
}

ServiceReport::TContent longContent()
{
    ServiceReport::TContent content;
    content.Tool = QStringLiteral("Varnex");
    content.Firmware = QStringLiteral("21.39");
    content.SerialNumber = QStringLiteral("004321");
    content.Date = QDateTime(QDate(2026, 12, 18), QTime(10, 30));
    content.Technician = QStringLiteral("J. Doe");
    content.Site = QStringLiteral("Pump station North, ") + QString(12, QLatin1Char('x'));
    // Six sections of 30 rows give 180 rows, enough for the three pages the test asks for.
    for (int s = 0; s < 6; ++s) {
        ServiceReport::TSection section;
        section.Path = QStringLiteral("Settings / Outputs / Pulse output %1").arg(s);
        for (int r = 0; r < 30; ++r) {
            ServiceReport::TRow row;
            // False for rows 3, 10, 17 and 24 of each section. They have no value, and the test
            // looks for "not read" in the PDF.
            row.Read = r % 7 != 3;
            // A name far too long for its column, and a value of one word longer than its cell.
            row.Name =
                r == 0 ? QStringLiteral("Very long parameter name that cannot fit in its column at all, %1")
                             .arg(s)
                       : QStringLiteral("Parameter %1.%2").arg(s).arg(r);
            // Row 1 gets 40 digits without a space, so the value can fit its cell just by being
            // broken inside the word.
            row.Value = row.Read ? (r == 1 ? QStringLiteral("1234567890123456789012345678901234567890")
                                           : QString::number(r))
                                 : QString();
            row.Unit = QStringLiteral("m3/h");
            section.Rows << row;
        }
        content.Sections << section;
    }
    // The middle point has no values, so the report also has to cope with an empty calibration
    // entry.
    content.Calibration = {{1, 2500, 51655}, {2, std::nullopt, std::nullopt}, {3, 10000, 12}};
    TJournalEntry change;
    change.Time = content.Date.toUTC();
    change.Change.Key = QStringLiteral("FLOW_RANGE");
    change.Change.Name = QStringLiteral("Flow range");
    change.Change.Old.Text = QStringLiteral("12.34 m3/h");
    change.Change.New.Text = QStringLiteral("45.67 m3/h");
    change.Change.Outcome = TChangeOutcome::ReadBack;
    content.Changes << change;
    return content;
}

} // namespace

class tst_ServiceReportDocument : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noWordCutOrOverlapping();
    void unwritablePathIsReported();
};

// Every word of the report stands clear of every other on its page, the long ones wrap rather than
// run out of their cells, nothing is cut, and the pages are numbered.
void tst_ServiceReportDocument::noWordCutOrOverlapping()
{
    const QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    const ServiceReport::TContent content = longContent();
    // WritePdf returns the error text, so an empty string means success.
    QCOMPARE(ServiceReportDocument::WritePdf(content, false, pdf), QString());
    const QList<TWord> words = wordsOf(pdf);
    // Has to come before last() below, which must not be called on an empty list.
    QVERIFY2(words.size() > 500, "pdftotext read the report");
    const int pages = words.last().Page;
    QVERIFY(pages >= 3);
    for (qsizetype i = 0; i < words.size(); ++i) {
        for (qsizetype j = i + 1; j < words.size(); ++j) {
            // The words are in page order, so after the first one on another page no later word
            // can share this page.
            if (words[i].Page != words[j].Page)
                break;
            // Fails when the common area is at least 0.5 wide and also 0.5 high. Boxes sharing a
            // strip 30 wide but 0.3 high still pass as touching.
            const QRectF overlap = words[i].Box.intersected(words[j].Box);
            // Boxes of neighbouring words may touch; they must not overlap.
            QVERIFY2(overlap.width() < 0.5 || overlap.height() < 0.5,
                     qPrintable(QStringLiteral("page %1: \"%2\" and \"%3\"")
                                    .arg(words[i].Page)
                                    .arg(words[i].Text, words[j].Text)));
        }
    }
    // These are the texts most likely to be cut. The long name ends in 5, the number of the last
    // section, and the site ends in the twelve x characters from longContent.
    for (const QString &text :
         {QStringLiteral("1234567890123456789012345678901234567890"),
          QStringLiteral("Very long parameter name that cannot fit in its column at all, 5"),
          QStringLiteral("12.34 m3/h"), QStringLiteral("45.67 m3/h"),
          QStringLiteral("Pump station North, xxxxxxxxxxxx"), QStringLiteral("not read")})
        QVERIFY2(contains(words, text), qPrintable(text));
    // Each page ends with its number.
    for (int page = 1; page <= pages; ++page) {
        QList<TWord> onPage;
        for (const TWord &word : words)
            if (word.Page == page)
                onPage << word;
        // As y grows downwards, the largest bottom edge belongs to the lowest word on the page,
        // which has to be the page number.
        const auto lowest =
            std::max_element(onPage.begin(), onPage.end(),
                             [](const TWord &a, const TWord &b) { return a.Box.bottom() < b.Box.bottom(); });
        QCOMPARE(lowest->Text, QString::number(page));
    }
}

void tst_ServiceReportDocument::unwritablePathIsReported()
{
    // The folder does not exist, so the file cannot be created. The returned text has to name the
    // file, so that the user can tell which one failed.
    const QString error = ServiceReportDocument::WritePdf(longContent(), false,
                                                          QStringLiteral("/nonexistent/folder/report.pdf"));
    QVERIFY(error.contains(QStringLiteral("report.pdf")));
}

QTEST_MAIN(tst_ServiceReportDocument)
#include "tst_ServiceReportDocument.moc"
