/*
 * Lays out datalogger records as a paged table and shows it in a print preview. Preview prepares a
 * printer and opens a dialog whose paint requests each run Print. Print rewinds the row counter,
 * then fetches one record at a time and draws it through TBandPainter, which turns millimetres
 * into device dots. A running top position places each band and decides when a new page starts.
 * Places, titles and record texts are matched by index, so their order must agree.
 */
#include "KorvelStatRpt.h"

#include "model/Errors.h"
#include "model/TranslationUnit.h"
#include "widgets/ErrorGuard.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>

namespace {

// Band and label geometry in millimetres.
constexpr double BandWidth = 195.8;
constexpr double TitleBandHeight = 10.6;
constexpr double TitleLeft = 2.1;
constexpr double TitleTop = 2.1;
constexpr double HeaderBandHeight = 6.4;
constexpr double HeaderTextTop = 2.1;
constexpr double DetailBandHeight = 4.2;
constexpr double DetailLabelHeight = 4.0;
constexpr double HeaderLineWidth = 0.25;
// The smallest font a value is shrunk to so that it fits its column.
constexpr double MinimumPointSize = 4;

// Horizontal place of one column, in millimetres from the left edge of the printable area.
struct TColumnPlace
{
    double Left;
    double Width; // 0: the label grows with its text
};
// The first column ends at 2.1 + 17.2 = 19.3 and the second starts at 21.2, which leaves a gap of
// 1.9 mm. The last one has the remaining 195.8 - 169.3 = 26.5 mm.
constexpr TColumnPlace ColumnPlaces[] = {{2.1, 17.2},   {21.2, 17.2},  {40.2, 17.2},
                                         {59.3, 17.2},  {78.3, 17.2},  {97.4, 21.2},
                                         {120.7, 20.6}, {143.9, 18.8}, {169.3, 0}};
// A column added to StatColumns without a place here stops the build, instead of making Print read
// past the array.
static_assert(std::size(ColumnPlaces) == std::tuple_size_v<decltype(StatColumns)>);

// Draws in millimetres from the top left corner of the printable area.
class TBandPainter
{
public:
    // The resolution is in dots per inch and an inch has 25.4 mm: 600 dpi gives about 23.6 dots
    // per mm.
    explicit TBandPainter(QPrinter &printer) : m_printer(printer), m_dotsPerMm(printer.resolution() / 25.4)
    {
        // Starting can fail; callers learn it from isActive().
        m_painter.begin(&printer);
    }

    bool isActive() const { return m_painter.isActive(); }
    double pageHeight() const { return m_printer.height() / m_dotsPerMm; }
    void newPage() { m_printer.newPage(); }

    void setFont(int pointSize, bool bold)
    {
        QFont font(QStringLiteral("Arial"), pointSize);
        font.setBold(bold);
        m_painter.setFont(font);
    }

    // A label of fixed width or, with width 0, one as wide as its text. A text wider than its
    // label is drawn in a smaller font, whole, rather than over the next column or cut short (a
    // number missing its first digits would read as another number).
    void text(double left, double top, double width, double height, Qt::Alignment alignment,
              const QString &text)
    {
        const QRectF box = rect(left, top, width > 0 ? width : BandWidth - left, height);
        // A growing label is always left-aligned, whatever alignment was passed, and keeps its
        // font size.
        if (width <= 0) {
            m_painter.drawText(box, int(Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip), text);
            return;
        }
        const QFont font = m_painter.font();
        // Measured for the printer rather than the screen, so the result is in the same dots as
        // the box.
        const double needed = QFontMetricsF(font, &m_printer).horizontalAdvance(text);
        if (needed > box.width()) {
            QFont smaller = font;
            // An 8 pt text that needs 500 dots in a box of 400 is drawn at 8 * 400 / 500 = 6.4 pt.
            smaller.setPointSizeF(std::max(MinimumPointSize, font.pointSizeF() * box.width() / needed));
            m_painter.setFont(smaller);
        }
        m_painter.drawText(box, int(alignment | Qt::AlignTop), text);
        // Puts the full size back, or one long value would shrink all the labels after it.
        m_painter.setFont(font);
    }

    void horizontalLine(double top, double lineWidth)
    {
        m_painter.setPen(QPen(Qt::black, lineWidth * m_dotsPerMm));
        m_painter.drawLine(QPointF(0, top * m_dotsPerMm),
                           QPointF(BandWidth * m_dotsPerMm, top * m_dotsPerMm));
    }

private:
    QRectF rect(double left, double top, double width, double height) const
    {
        return {left * m_dotsPerMm, top * m_dotsPerMm, width * m_dotsPerMm, height * m_dotsPerMm};
    }

    QPrinter &m_printer;
    // Its destructor ends the painting when Print returns or throws.
    QPainter m_painter;
    double m_dotsPerMm;
};

} // namespace

TqrKorvelStat::TqrKorvelStat(QObject *owner, bool demo, const TDataKorvelList &records)
    : QObject(owner), m_records(records),
      m_title(Translate(QStringLiteral("DATALOGGER"), QStringLiteral("Datalogger")))
{
    for (const TStatColumn &column : StatColumns)
        m_columnTitles << Translate(QLatin1String(column.Key), QLatin1String(column.ReportTitle));
    if (demo)
        m_title += QStringLiteral(" (DEMO)");
}

void TqrKorvelStat::SetupPrinter(QPrinter &printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    // Keeps the origin at the corner of the margins, from which the band positions are counted.
    printer.setFullPage(false);
}

void TqrKorvelStat::QuickRepBeforePrint()
{
    // Without this a second paint request would start after the last record and print no rows.
    m_row = 0;
}

bool TqrKorvelStat::QuickRepNeedData(QStringList &values)
{
    const bool more = m_row < m_records.size();
    if (more)
        values = RecordTexts(m_records.at(m_row));
    // Also advances on the final call: with two records the results are true, true, false and
    // m_row ends at 3.
    ++m_row;
    return more;
}

void TqrKorvelStat::Print(QPrinter &printer)
{
    QuickRepBeforePrint();
    TBandPainter page(printer);
    if (!page.isActive())
        throw EToolError(QStringLiteral("The printer could not be started."));
    const double pageHeight = page.pageHeight();
    double top = 0;

    page.setFont(12, true);
    page.text(TitleLeft, TitleTop, 0, TitleBandHeight - TitleTop, Qt::AlignLeft, m_title);
    top += TitleBandHeight;

    // Moves top below the header it draws, and leaves the regular 8 pt font set for the detail
    // rows that follow.
    const auto columnHeader = [&] {
        page.setFont(8, false);
        for (qsizetype i = 0; i < m_columnTitles.size(); ++i)
            page.text(ColumnPlaces[i].Left, top + HeaderTextTop, 0, HeaderBandHeight - HeaderTextTop,
                      Qt::AlignLeft, m_columnTitles.at(i));
        page.horizontalLine(top + HeaderBandHeight, HeaderLineWidth);
        top += HeaderBandHeight;
    };
    columnHeader();

    QStringList values;
    while (QuickRepNeedData(values)) {
        // The record already fetched goes on the new page. With 259.4 mm of printable height
        // (Letter less two 10 mm margins) the first page holds 57 rows, (259.4 - 17.0) / 4.2, and
        // later pages 60, (259.4 - 6.4) / 4.2. An empty list still gives a page with title and
        // header.
        if (top + DetailBandHeight > pageHeight) {
            page.newPage();
            top = 0;
            columnHeader();
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            const Qt::Alignment alignment = ColumnPlaces[i].Width > 0 ? Qt::AlignRight : Qt::AlignLeft;
            page.text(ColumnPlaces[i].Left, top, ColumnPlaces[i].Width, DetailLabelHeight, alignment,
                      values.at(i));
        }
        top += DetailBandHeight;
    }
}

void TqrKorvelStat::Preview(QWidget *parent)
{
    // Declared before the dialog, which keeps a pointer to it, and so destroyed after it.
    QPrinter printer(QPrinter::HighResolution);
    SetupPrinter(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    // The engine asks for the pages from inside its own code: no error may leave the handler.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *target) { RunGuarded([&] { Print(*target); }); });
    PrintPreview::Run(dialog);
}
