/*
 * Builds and refreshes a panel of live meter values beside a chart of the flow. The constructor
 * adds the rows through AddValueRow and AddUnitChoice, then BuildChart makes the chart and sizes
 * both point lists that ShowChart writes into. After that the owner pushes each reading in with
 * ShowValues and the sample range with ShowChart; the display itself does not ask the meter. The
 * units are read from the combos at each ShowValues, so a newly chosen unit shows with the next
 * reading.
 */
#include "OnlineDisplay.h"

#include "model/TranslationUnit.h"
#include "model/ValueEncodings.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace {
constexpr int ValueColumn = 1;
constexpr int UnitColumn = 2;
constexpr int ChartMinimumWidth = 300;
constexpr int ChartMinimumHeight = 220;
// The value labels keep their width while the numbers change.
constexpr const char *WidestValue = "-000000000.000 UKG/min";
constexpr int MaxErrorBits = 32;
} // namespace

TOnlineDisplay::TOnlineDisplay(const QString &suffix, bool temperatures, const QList<TExtraRow> &extraRows,
                               QWidget *parent)
    : QWidget(parent), m_suffix(suffix)
{
    setObjectName(QStringLiteral("pnlOnlineValues") + suffix);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_values = new QGridLayout;
    auto *column = new QVBoxLayout;
    column->addLayout(m_values);
    column->addStretch(1);
    layout->addLayout(column);

    // The controls of the mirror carry the suffix.
    const auto own = [&suffix](const char *name) { return QLatin1String(name) + suffix; };
    m_flow = AddValueRow(own("lblOnlineFlow"), own("lblFlow"), QStringLiteral("Flow:"), "FLOW");
    // rowCount() - 1 is the row AddValueRow has just appended, so each unit combo must be added
    // before the next value row.
    m_flowUnit = AddUnitChoice(own("cmbOnlineFlowUnit"), m_values->rowCount() - 1, OnlineValues::FlowUnits());
    m_total = AddValueRow(own("lblOnlineTotal"), own("lblTotal"), QStringLiteral("Total:"), "TOTAL");
    m_totalUnit =
        AddUnitChoice(own("cmbOnlineTotalUnit"), m_values->rowCount() - 1, OnlineValues::VolumeUnits());
    m_totalPlus =
        AddValueRow(own("lblOnlineTotalPlus"), own("lblTotalPlus"), QStringLiteral("Total +:"), "TOTAL_PLUS");
    m_totalMinus = AddValueRow(own("lblOnlineTotalMinus"), own("lblTotalMinus"), QStringLiteral("Total -:"),
                               "TOTAL_MINUS");
    m_auxPlus = AddValueRow(own("lblOnlineAuxPlus"), own("lblAuxPlus"), QStringLiteral("Aux +:"), "AUX_PLUS");
    if (temperatures)
        m_temperature = AddValueRow(own("lblOnlineTemp"), own("lblTemp"), QStringLiteral("Temp.:"), "TEMP");
    // Extra rows get their names without the suffix. The labels are collected in the order of
    // extraRows, and the owner finds them by that position.
    for (const TExtraRow &row : extraRows)
        m_extraValues << AddValueRow(row.Name, row.Name + QStringLiteral("Title"), row.Caption, row.Key);
    m_errorCode = AddValueRow(own("lblOnlineErrorCode"), own("lblErrorCode"), QStringLiteral("Error code:"),
                              "ERROR_CODE");
    // The error word is wider than any number, and a cut word hides the errors of its last bits.
    m_errorCode->setMinimumWidth(
        std::max(m_errorCode->minimumWidth(),
                 m_errorCode->fontMetrics().horizontalAdvance(QString(MaxErrorBits, u'0'))));

    BuildChart();
    layout->addWidget(m_chartView, 1);
}

// Appends a row under the existing ones and remembers the caption with its key for
// TranslateCaptions. An empty grid already counts one row, so the first value lands in row 1 and
// row 0 stays empty. Only the key pointer is kept, so it must point to text that lives as long as
// the display, such as a literal.
QLabel *TOnlineDisplay::AddValueRow(const QString &name, const QString &captionName, const QString &caption,
                                    const char *key)
{
    const int row = m_values->rowCount();
    auto *title = new QLabel(caption, this);
    title->setObjectName(captionName);
    auto *value = new QLabel(this);
    value->setObjectName(name);
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QLatin1String(WidestValue)));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->setBuddy(value);
    m_values->addWidget(title, row, 0);
    m_values->addWidget(value, row, ValueColumn);
    m_captions.append({title, key});
    return value;
}

// The position in units is what ShowValues later hands to the text functions, so the combo must
// keep the order of the list.
QComboBox *TOnlineDisplay::AddUnitChoice(const QString &name, int row,
                                         const QList<OnlineValues::TDisplayUnit> &units)
{
    auto *combo = new QComboBox(this);
    combo->setObjectName(name);
    for (const OnlineValues::TDisplayUnit &unit : units)
        combo->addItem(unit.Name);
    combo->setCurrentIndex(0);
    m_values->addWidget(combo, row, UnitColumn);
    return combo;
}

void TOnlineDisplay::BuildChart()
{
    m_chart = new QChart;
    m_chart->setTitle(QStringLiteral("Actual Flow"));
    m_chart->legend()->hide();
    m_chart->setBackgroundRoundness(0);
    m_series = new QLineSeries(m_chart);
    m_series->setPen(QPen(QColor(255, 0, 0), 1));
    m_chart->addSeries(m_series);
    m_axisX = new QValueAxis(m_chart);
    m_axisX->setVisible(false);
    m_axisLeft = new QValueAxis(m_chart);
    m_axisLeft->setVisible(false);
    m_axisRight = new QValueAxis(m_chart);
    m_axisRight->setTitleText(QStringLiteral("Flow  [m3/h]"));
    m_axisRight->setLabelFormat(QStringLiteral("%.3g"));
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisLeft, Qt::AlignLeft);
    m_chart->addAxis(m_axisRight, Qt::AlignRight);
    // The series is scaled by the bottom and right axes alone; the hidden left axis is not
    // attached and follows only because ShowChart sets the same range on it.
    m_series->attachAxis(m_axisX);
    m_series->attachAxis(m_axisRight);

    // The view takes over the chart, which has had no owner until here; the chart already owns the
    // series and the axes.
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("OnlineChart") + m_suffix);
    m_chartView->setAccessibleName(QStringLiteral("Actual Flow"));
    m_chartView->setRenderHint(QPainter::Antialiasing, false);
    m_chartView->setMinimumSize(ChartMinimumWidth, ChartMinimumHeight);
    // Sized before the first ShowChart, which assigns points by index and does not grow the lists.
    for (QList<QPointF> &points : m_points)
        points.resize(OnlineValues::TChartRange::Points);
    ShowChart(OnlineValues::TChartRange());
}

void TOnlineDisplay::TranslateCaptions()
{
    for (const auto &[label, key] : m_captions) {
        if (key)
            label->setText(Translate(QLatin1String(key), label->text()));
    }
    m_chart->setTitle(Translate(QStringLiteral("ACTUAL_FLOW"), m_chart->title()));
    m_chartView->setAccessibleName(m_chart->title());
    m_axisRight->setTitleText(Translate(QStringLiteral("FLOW_UNIT"), m_axisRight->titleText()));
}

void TOnlineDisplay::ShowValues(const TOnlineValues &values, int errorBits)
{
    m_flow->setText(OnlineValues::FlowText(values.Flow, m_flowUnit->currentIndex()));
    // The combo beside the total sets the unit of all four volume rows.
    const int volumeUnit = m_totalUnit->currentIndex();
    m_total->setText(OnlineValues::VolumeText(values.Total, volumeUnit));
    m_totalPlus->setText(OnlineValues::VolumeText(values.TotalPlus, volumeUnit));
    m_totalMinus->setText(OnlineValues::VolumeText(values.TotalMinus, volumeUnit));
    m_auxPlus->setText(OnlineValues::VolumeText(values.AuxPlus, volumeUnit));
    if (m_temperature)
        m_temperature->setText(OnlineValues::TemperatureText(values.Temperature));
    m_errorCode->setText(BitString(uint32_t(values.ErrorWord), errorBits));
}

void TOnlineDisplay::ShowChart(const OnlineValues::TChartRange &range)
{
    // The two lists take turns: one call fills list 0 and flips the index to 1, the next fills
    // list 1 and flips it back.
    QList<QPointF> &points = m_points.at(size_t(m_nextPoints));
    m_nextPoints ^= 1;
    const qreal firstX = qreal(range.Added());
    for (int i = 0; i < OnlineValues::TChartRange::Points; ++i)
        points[i] = QPointF(firstX + i, range.Samples().at(size_t(i)));
    m_series->replace(points);
    // With n points starting at x the last lies at x + n - 1, so the axis ends exactly on it; 100
    // points from 40 would reach 139.
    m_axisX->setRange(firstX, firstX + OnlineValues::TChartRange::Points - 1);
    // A flat line of zeros has an empty range; the axes then span a unit around it, so the line
    // shows in the middle instead of a degenerate scale.
    const bool flat = range.ChartMax <= range.ChartMin;
    // If both limits are 0, the axes run from -1 to 1.
    const double low = flat ? range.ChartMin - 1 : range.ChartMin;
    const double high = flat ? range.ChartMax + 1 : range.ChartMax;
    for (QValueAxis *axis : {m_axisLeft, m_axisRight})
        axis->setRange(low, high);
}
