/*
 * Turns the report content into one HTML string, lays it out as a QTextDocument and sends that to
 * a printer or a PDF file. Build() appends the parts through THtml in the order they stand on the
 * page, Print() renders a fresh document on a paged device, and WritePdf() calls Print() with a
 * PDF writer on top of a QSaveFile. Nothing is kept between calls, so each output is built anew.
 */
#include "ServiceReportDocument.h"

#include "model/TranslationUnit.h"

#include <QFileInfo>
#include <QLocale>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace {

// Collects the HTML in call order. Heading(), Subheading(), Paragraph() and the table cells escape
// their text, so callers pass it plain; Raw() appends as it is, so whatever goes in there must be
// escaped beforehand.
class THtml
{
public:
    explicit THtml(bool translated) : m_translated(translated) {}

    QString Text(const char *key, const char *english) const
    {
        return m_translated ? Translate(QLatin1String(key), QLatin1String(english)) : QLatin1String(english);
    }
    static QString Escaped(const QString &text) { return text.toHtmlEscaped(); }

    void Heading(const QString &text) { m_html += QStringLiteral("<h2>%1</h2>").arg(Escaped(text)); }
    void Subheading(const QString &text) { m_html += QStringLiteral("<h3>%1</h3>").arg(Escaped(text)); }
    void Paragraph(const QString &text) { m_html += QStringLiteral("<p>%1</p>").arg(Escaped(text)); }
    // A table as wide as the page; columns get the shares given (percent).
    void Table(const QList<int> &widths, const QStringList &header, const QList<QStringList> &rows)
    {
        m_html += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
        if (!header.isEmpty())
            m_html += row(widths, header, QStringLiteral("th"));
        for (const QStringList &cells : rows)
            m_html += row(widths, cells, QStringLiteral("td"));
        m_html += QStringLiteral("</table>");
    }
    void Raw(const QString &html) { m_html += html; }
    const QString &Html() const { return m_html; }

private:
    // The cell text goes in last: each arg() fills the lowest-numbered placeholder left in the
    // string, so a cell holding "%1" would be overwritten if another arg() followed it. A column
    // beyond the end of widths gets 10 percent.
    static QString row(const QList<int> &widths, const QStringList &cells, const QString &tag)
    {
        QString html = QStringLiteral("<tr>");
        for (qsizetype i = 0; i < cells.size(); ++i)
            html += QStringLiteral("<%1 width=\"%2%\" align=\"left\">%3</%1>")
                        .arg(tag)
                        .arg(widths.value(i, 10))
                        .arg(Escaped(cells.at(i)));
        return html + QStringLiteral("</tr>");
    }

    bool m_translated;
    QString m_html;
};

// Tests whether a value is present, not whether it is nonzero: a reading of 0 prints "0", and only
// an empty optional prints the unread text.
QString pointText(const std::optional<int32_t> &value, const QString &unread)
{
    return value ? QString::number(*value) : unread;
}

} // namespace

namespace ServiceReportDocument {

std::unique_ptr<QTextDocument> Build(const ServiceReport::TContent &content, bool translated)
{
    THtml html(translated);
    // Fetched once, so the note on unread values quotes the very words that the tables show.
    const QString unread = html.Text("REPORT_NOT_READ", "not read");
    html.Heading(html.Text("REPORT_TITLE", "Service report"));
    html.Table({30, 70}, {},
               {{html.Text("REPORT_TOOL", "Flowmeter"), content.Tool},
                {html.Text("REPORT_FIRMWARE", "Firmware"), content.Firmware},
                {html.Text("REPORT_SERIAL", "Serial number"), content.SerialNumber},
                {html.Text("REPORT_DIAMETER", "Sensor diameter"),
                 content.Diameter.isEmpty() ? QStringLiteral("-") : content.Diameter},
                {html.Text("REPORT_SOFTWARE", "Service software"), content.Software},
                {html.Text("REPORT_DATE", "Date"), QLocale().toString(content.Date, QLocale::ShortFormat)},
                {html.Text("REPORT_TECHNICIAN", "Technician"), content.Technician},
                {html.Text("REPORT_SITE", "Site"), content.Site}});

    html.Subheading(html.Text("REPORT_PARAMETERS", "Parameters"));
    // The count fills %1 and the marker %2, so a translation needs both: 3 unread values in
    // English give "3 value(s) could not be read ..." ending in "not read".
    if (!content.Unread.isEmpty())
        html.Paragraph(html.Text("REPORT_UNREAD",
                                 "%1 value(s) could not be read from the meter; they are marked \"%2\".")
                           .arg(content.Unread.size())
                           .arg(unread));
    for (const ServiceReport::TSection &section : content.Sections) {
        QList<QStringList> rows;
        // An unread row gets the marker instead of its value and an empty unit, so no unit follows
        // "not read".
        for (const ServiceReport::TRow &row : section.Rows)
            rows << QStringList{row.Name, row.Read ? row.Value : unread, row.Read ? row.Unit : QString()};
        html.Raw(QStringLiteral("<p><b>%1</b></p>").arg(THtml::Escaped(section.Path)));
        html.Table({50, 35, 15},
                   {html.Text("REPORT_PARAMETER", "Parameter"), html.Text("REPORT_VALUE", "Value"),
                    html.Text("REPORT_UNIT", "Unit")},
                   rows);
    }

    html.Subheading(html.Text("REPORT_CALIBRATION", "Calibration"));
    QList<QStringList> points;
    // The index is printed even when both values are unread, so a point that failed keeps its row.
    for (const ServiceReport::TCalibrationPoint &point : content.Calibration)
        points << QStringList{QString::number(point.Index), pointText(point.Point, unread),
                              pointText(point.Measured, unread)};
    html.Table({20, 40, 40},
               {html.Text("REPORT_POINT", "Point"), html.Text("REPORT_POINT_VALUE", "Calibration value"),
                html.Text("REPORT_MEASURED", "Measured value")},
               points);

    html.Subheading(html.Text("REPORT_CHANGES", "Changes made in this session"));
    if (content.Changes.isEmpty()) {
        html.Paragraph(html.Text("REPORT_NO_CHANGES", "No changes were made."));
    } else {
        QList<QStringList> rows;
        for (const TJournalEntry &entry : content.Changes) {
            const QStringList texts = ServiceJournal::Texts(entry);
            const TChange &change = entry.Change;
            // The first of the journal's texts fills the Time column. A change without a name
            // shows its key, and one without an old text shows a dash.
            rows << QStringList{texts.at(0), change.Name.isEmpty() ? change.Key : change.Name,
                                change.Old.Text.isEmpty() ? QStringLiteral("-") : change.Old.Text,
                                change.New.Text, ServiceJournal::OutcomeText(change.Outcome)};
        }
        // The shares add up to the full page width: 18 + 27 + 20 + 20 + 15 = 100.
        html.Table({18, 27, 20, 20, 15},
                   {html.Text("REPORT_TIME", "Time"), html.Text("REPORT_PARAMETER", "Parameter"),
                    html.Text("REPORT_OLD", "Old"), html.Text("REPORT_NEW", "New"),
                    html.Text("REPORT_OUTCOME", "Outcome")},
                   rows);
    }

    // Lines to sign on.
    html.Raw(QStringLiteral("<br/><br/><table width=\"100%\" cellpadding=\"6\"><tr>"
                            "<td width=\"50%\">%1:<br/><br/><br/>______________________________</td>"
                            "<td width=\"50%\">%2:<br/><br/><br/>______________________________</td>"
                            "</tr></table>")
                 .arg(THtml::Escaped(html.Text("REPORT_SIGN_TECHNICIAN", "Technician")),
                      THtml::Escaped(html.Text("REPORT_SIGN_CUSTOMER", "Customer"))));

    auto document = std::make_unique<QTextDocument>();
    document->setHtml(html.Html());
    return document;
}

void Print(const ServiceReport::TContent &content, bool translated, QPagedPaintDevice &device)
{
    // An unpaginated document is laid out on the device's pages, with their numbers.
    Build(content, translated)->print(&device);
}

QString WritePdf(const ServiceReport::TContent &content, bool translated, const QString &path)
{
    // QSaveFile writes to a temporary file until commit(), so the early returns leave an existing
    // report at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write file \"%1\". %2")
            .arg(QFileInfo(path).absoluteFilePath(), file.errorString());
    {
        // The writer lives in a block of its own: it must be finished and destroyed before
        // commit() closes the file it writes to.
        QPdfWriter pdf(&file);
        pdf.setTitle(QStringLiteral("Service report %1 %2").arg(content.Tool, content.SerialNumber));
        pdf.setCreator(QStringLiteral("Flowmeters"));
        // Page size and resolution are set before Print(), because the layout takes the page from
        // the device.
        pdf.setPageSize(QPageSize(
            QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4));
        pdf.setResolution(300);
        Print(content, translated, pdf);
    }
    // Print() reports nothing; a write that failed on the way, on a full disk for instance, shows
    // up here because commit() then returns false.
    if (!file.commit())
        return QStringLiteral("Cannot write file \"%1\". %2")
            .arg(QFileInfo(path).absoluteFilePath(), file.errorString());
    return {};
}

} // namespace ServiceReportDocument
