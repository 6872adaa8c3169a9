/*
 * Prints the report to PDF files and reads them back with pdfinfo and pdftotext, so the checks see
 * pages, texts and positions as they land on paper. records() supplies the input, print() or the
 * preview turns a report into a file, and the helpers take that file apart into page count, detail
 * lines or single words with their boxes. Both command-line tools have to be installed: without
 * them run() returns nothing and the checks fail. Expected numbers and dates depend on the German
 * locale set in main().
 */
#include "model/TranslationUnit.h"
#include "statistics/KorvelStatRpt.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFontInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// An inch is 72 points or 25.4 mm, so the 10 mm margin is about 28.35 points.
constexpr double PointsPerMm = 72 / 25.4;
// Printable area: 10 mm margins on every side.
constexpr double MarginMm = 10;

// Record i: an hourly stamp from 7 March 2009 12:00, a volume from the second record on.
TDataKorvelList records(int count)
{
    TDataKorvelList list;
    // Stamps count days from 30 December 1899, with the time of day as the fraction: noon on 7
    // March 2009 is 39879.5.
    const double start = QDate(1899, 12, 30).daysTo(QDate(2009, 3, 7)) + 0.5;
    // The error code is the record's index, so a printed line tells which record it came from.
    // Record 2 has the totals 1002,00 and 1,00, and the code 10 in binary.
    for (int i = 0; i < count; ++i)
        list << TDataKorvel{start + i / 24.0, 1000.0 + i,      0.5 * i,    i > 0,
                            i > 0 ? 1.0 : 0,  i > 0 ? 0.5 : 0, uint16_t(i)};
    return list;
}

// Returns the program's output, or an empty string if it does not start, takes longer than 30
// seconds or exits with an error.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Gives -1 if pdfinfo fails or prints no such line, which no expected count equals. The multiline
// option lets ^ and $ match at each line of the output.
int pageCount(const QString &pdf)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString pageText(const QString &pdf, int page)
{
    // The -layout option keeps the columns of a printed line on one line of text, which
    // detailLines() needs.
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), pdf, QStringLiteral("-")});
}

// The detail lines of a page: those that start with a date or "ERROR".
QStringList detailLines(const QString &text)
{
    static const QRegularExpression detail(QStringLiteral("^\\s*(\\d\\d\\.\\d\\d\\.\\d\\d|ERROR)\\s"));
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (detail.match(line).hasMatch())
            lines << line.simplified();
    }
    return lines;
}

struct Word
{
    double XMin, YMin, XMax;
    QString Text;
};

// Every word of page 1 with its box in points, from the top left corner of the paper.
QList<Word> words(const QString &pdf)
{
    const QString html = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                              QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // The tool splits text at spaces, so "Total +" arrives as two words. The bottom edge is
    // matched but not kept.
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    QList<Word> list;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        list << Word{m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4)};
    }
    return list;
}

// Finds the given occurrence of a word, counted from 0 in the order of the list, or null if there
// are fewer. The pointer leads into the list, which has to outlive it.
const Word *find(const QList<Word> &list, const QString &text, int occurrence = 0)
{
    for (const Word &w : list) {
        if (w.Text == text && occurrence-- == 0)
            return &w;
    }
    return nullptr;
}

} // namespace

class tst_KorvelStatRpt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void pages_data();
    void pages();
    void title_data();
    void title();
    void recordsWithoutVolume();
    void columnPlaces();
    void longValuesStayInTheirColumn();
    void previewThenPrint();

private:
    QString print(TqrKorvelStat &report);

    QTemporaryDir m_dir;
    // Numbers the PDF files, as all tests and rows share one folder and none should read the pages
    // of an earlier print.
    int m_files = 0;
};

void tst_KorvelStatRpt::cleanup()
{
    TranslationUnit::CloseDictionary();
    TranslationUnit::Reset();
}

QString tst_KorvelStatRpt::print(TqrKorvelStat &report)
{
    const QString pdf = m_dir.filePath(QStringLiteral("report%1.pdf").arg(++m_files));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // The page set-up has to be in place before Print(); pages() checks the letter format that
    // results.
    TqrKorvelStat::SetupPrinter(printer);
    report.Print(printer);
    return pdf;
}

void tst_KorvelStatRpt::pages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("perPage");
    // The first page holds 57 records below the title, the others 60.
    QTest::newRow("empty list") << 0 << QList<int>{0};
    QTest::newRow("one record") << 1 << QList<int>{1};
    QTest::newRow("first page full") << 57 << QList<int>{57};
    QTest::newRow("one more") << 58 << QList<int>{57, 1};
    // 118 = 57 + 60 + 1 also goes one record past a full second page.
    QTest::newRow("three pages") << 118 << QList<int>{57, 60, 1};
}

void tst_KorvelStatRpt::pages()
{
    QFETCH(int, count);
    QFETCH(QList<int>, perPage);
    const TDataKorvelList list = records(count);
    TqrKorvelStat report(nullptr, false, list);
    const QString pdf = print(report);

    QCOMPARE(pageCount(pdf), perPage.size());
    // Letter paper is 8.5 x 11 inches, at 72 points each 612 x 792.
    QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("612 x 792 pts (letter)")));
    // Collected across the pages, so that the order is also checked over page breaks: record 57,
    // the first on page 2, has to end in 0000000000111001.
    QStringList printed;
    for (int page = 1; page <= perPage.size(); ++page) {
        const QString text = pageText(pdf, page);
        // Only the first page carries the title, which is why it holds three records fewer. The
        // column titles are repeated on each page.
        QCOMPARE(text.contains(QStringLiteral("Datalogger")), page == 1);
        for (const QString &title : report.ColumnTitles())
            QVERIFY2(text.contains(title), qPrintable(QStringLiteral("page %1: %2").arg(page).arg(title)));
        const QStringList lines = detailLines(text);
        QCOMPARE(lines.size(), perPage.at(page - 1));
        printed << lines;
    }
    // All records in list order.
    for (int i = 0; i < count; ++i)
        QVERIFY(printed.at(i).endsWith(QString::number(i, 2).rightJustified(16, QLatin1Char('0'))));
}

void tst_KorvelStatRpt::title_data()
{
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QByteArray>("dictionary");
    QTest::addColumn<QString>("title");
    QTest::newRow("default") << false << QByteArray() << QStringLiteral("Datalogger");
    QTest::newRow("demo") << true << QByteArray() << QStringLiteral("Datalogger (DEMO)");
    // The two escaped bytes are the letter "á" in UTF-8. The "(DEMO)" is added to the translated
    // title untranslated.
    QTest::newRow("translated demo") << true << QByteArray("[CZ]\nDATALOGGER=Z\xC3\xA1znam dat\n")
                                     << QStringLiteral("Záznam dat (DEMO)");
}

void tst_KorvelStatRpt::title()
{
    QFETCH(bool, demo);
    QFETCH(QByteArray, dictionary);
    QFETCH(QString, title);
    if (!dictionary.isEmpty()) {
        QFile file(m_dir.filePath(QStringLiteral("Korvel.dic")));
        // The rows share the folder, so the file is cut to nothing before it is written.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(dictionary);
        file.close();
        TranslationUnit::OpenDictionary(file.fileName());
        TranslationUnit::SetLanguage(QStringLiteral("CZ"), QStringLiteral("Czech version"));
    }
    const TDataKorvelList list;
    TqrKorvelStat report(nullptr, demo, list);
    QCOMPARE(report.Title(), title);
    // The report's last column is "Error", not the list's "Error code".
    QCOMPARE(report.ColumnTitles(),
             QStringList({"Date", "Time", "Total +", "Total -", "Total", "Total + (Volume)",
                          "Total - (Volume)", "Total (Volume)", "Error"}));
    // Title() alone would not show that the text also reaches the paper.
    QVERIFY(pageText(print(report), 1).contains(title));
}

void tst_KorvelStatRpt::recordsWithoutVolume()
{
    TDataKorvelList list = records(3);
    // The volume values stay in the record, so the dashes have to come from the flag.
    list[2].HasVolume = false;
    // A stamp of 0 prints as "ERROR" twice, but the record's totals, volumes and error code are
    // still shown.
    list[1].Stamp = 0;
    TDataKorvel unread;
    unread.Unread = true;
    // Inserted last, as it moves record 2 to index 3. That line keeps its code 10, which shows
    // that nothing is numbered by position.
    list.insert(2, unread);
    TqrKorvelStat report(nullptr, false, list);
    const QStringList lines = detailLines(pageText(print(report), 1));
    QCOMPARE(lines, QStringList({"07.03.09 12:00:00 1000,00 0,00 1000,00 - - - 0000000000000000",
                                 "ERROR ERROR 1001,00 0,50 1000,50 1,00 0,50 0,50 0000000000000001",
                                 "ERROR ERROR - - - - - - -",
                                 "07.03.09 14:00:00 1002,00 1,00 1001,00 - - - 0000000000000010"}));
}

// Left edges of the titles and of the left-aligned error code, right edges of the right-aligned
// values, and the detail line pitch, against the millimetres of the layout.
void tst_KorvelStatRpt::columnPlaces()
{
    // The layout is made for Arial's metrics: wider fonts run the titles into each other.
    const QString family = QFontInfo(QFont(QStringLiteral("Arial"))).family();
    QVERIFY2(
        QStringList({"Arial", "Liberation Sans", "Arimo"}).contains(family),
        qPrintable(
            QStringLiteral("Arial resolves to %1 (fonts-liberation2 provides its metrics)").arg(family)));
    const TDataKorvelList list = records(2);
    TqrKorvelStat report(nullptr, true, list);
    const QList<Word> page = words(print(report));
    // Turns a place in the layout into points from the paper's left edge: 2.1 mm becomes 12.1 mm
    // with the margin, about 34.3 points.
    const auto x = [](double mm) { return (MarginMm + mm) * PointsPerMm; };
    // In points, about 0.2 mm.
    const double tolerance = 0.6;

    const Word *title = find(page, QStringLiteral("Datalogger"));
    QVERIFY(title);
    QVERIFY(qAbs(title->XMin - x(2.1)) < tolerance);
    const double titles[] = {2.1, 21.2, 40.2, 59.3, 78.3, 97.4, 120.7, 143.9, 169.3};
    const QString firstWords[] = {"Date",  "Time",  "Total", "Total", "Total",
                                  "Total", "Total", "Total", "Error"};
    for (int i = 0; i < 9; ++i) {
        // "Total" stands in the title line six times, so a title counts as placed if any word with
        // its text lies at its left edge.
        const bool placed = std::any_of(page.begin(), page.end(), [&](const Word &w) {
            return w.Text == firstWords[i] && qAbs(w.XMin - x(titles[i])) < tolerance;
        });
        QVERIFY2(placed, qPrintable(QStringLiteral("no title at %1 mm").arg(titles[i])));
    }
    // Right-aligned values end at the right edge of their label.
    const Word *totalPlus = find(page, QStringLiteral("1000,00"));
    QVERIFY(totalPlus && qAbs(totalPlus->XMax - x(40.2 + 17.2)) < tolerance);
    // In the second record "0,50" is the backward total, the backward volume and the total volume,
    // in this order, so occurrence 2 is the last column of the three.
    const Word *volumeTotal = find(page, QStringLiteral("0,50"), 2);
    QVERIFY(volumeTotal && qAbs(volumeTotal->XMax - x(143.9 + 18.8)) < tolerance);
    const Word *error = find(page, QStringLiteral("0000000000000000"));
    QVERIFY(error && qAbs(error->XMin - x(169.3)) < tolerance);
    const Word *nextError = find(page, QStringLiteral("0000000000000001"));
    // One line is 4.2 mm high, about 11.9 points.
    QVERIFY(nextError && qAbs(nextError->YMin - error->YMin - 4.2 * PointsPerMm) < tolerance);
}

// A total of twelve digits is wider than its 17.2 mm column at 8 points: it is shown whole, within
// its column, in a smaller font.
void tst_KorvelStatRpt::longValuesStayInTheirColumn()
{
    TDataKorvelList list = records(2);
    list[1].TotalPlus = 123456789012.25;
    list[1].TotalMinus = -98765432109.5;
    TqrKorvelStat report(nullptr, false, list);
    const QList<Word> page = words(print(report));
    const auto x = [](double mm) { return (MarginMm + mm) * PointsPerMm; };
    const double tolerance = 0.6;
    const Word *plus = find(page, QStringLiteral("123456789012,25"));
    QVERIFY(plus);
    // Both edges are checked: a right-aligned value that is too wide would still end in the right
    // place and run out on the left.
    QVERIFY2(plus->XMin >= x(40.2) - tolerance && plus->XMax <= x(40.2 + 17.2) + tolerance,
             qPrintable(QStringLiteral("%1..%2 pt").arg(plus->XMin).arg(plus->XMax)));
    const Word *minus = find(page, QStringLiteral("-98765432109,50"));
    QVERIFY(minus);
    QVERIFY(minus->XMin >= x(59.3) - tolerance && minus->XMax <= x(59.3 + 17.2) + tolerance);
    // The short values beside them keep their size: they end where they always do.
    const Word *date = find(page, QStringLiteral("07.03.09"), 1);
    // Occurrence 1 is the date of the second record, on the same line as the long values.
    QVERIFY(date && qAbs(date->XMax - x(2.1 + 17.2)) < tolerance);
}

// The preview draws the report, and printing from it draws every record again from the first.
void tst_KorvelStatRpt::previewThenPrint()
{
    // One record more than the first page holds, so that preview and print both need a second
    // page.
    const TDataKorvelList list = records(58);
    TqrKorvelStat report(nullptr, false, list);
    const QString pdf = m_dir.filePath(QStringLiteral("printed.pdf"));
    int previewPages = 0;
    // Stands in for the user: shows the preview, counts its pages, sends the output to a PDF file
    // and prints.
    const PrintPreview::TRunner previous = PrintPreview::Install([&](QPrintPreviewDialog &dialog) {
        dialog.show();
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        previewPages = preview->pageCount();
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
        preview->print();
        dialog.close();
    });
    report.Preview(nullptr);
    // Restored ahead of the checks, because the runner refers to locals that are gone once a
    // failed check returns.
    PrintPreview::Install(previous);

    QCOMPARE(previewPages, 2);
    QCOMPARE(pageCount(pdf), 2);
    // The switch to PDF output inside the preview must not lose the paper size.
    QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("612 x 792 pts (letter)")));
    const QStringList first = detailLines(pageText(pdf, 1));
    QCOMPARE(first.size(), 57);
    // If printing went on from where the preview had stopped, page 1 would not begin with the
    // first record.
    QVERIFY(first.first().startsWith(QStringLiteral("07.03.09 12:00:00 1000,00")));
    QCOMPARE(detailLines(pageText(pdf, 2)).size(), 1);
}

int main(int argc, char **argv)
{
    // Numbers and dates as a German user sees them: decimal comma, "dd.MM.yy".
    qputenv("LC_ALL", "de_DE.UTF-8");
    // Must follow the locale setting, which Qt reads from the environment.
    QApplication app(argc, argv);
    tst_KorvelStatRpt test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KorvelStatRpt.moc"
