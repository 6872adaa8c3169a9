#pragma once

#include "operations/OnlineValues.h"

#include <QList>
#include <QPointF>
#include <QWidget>
#include <array>

class QChart;
class QChartView;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineSeries;
class QValueAxis;

// One live display of the meter's values: flow and totals in the units chosen beside them, the
// temperature, the error word in binary and the chart of the flow. The real-time tab shows one and
// the calibration tab a mirror of it; their controls carry the same names with a suffix ("" and "2").
class TOnlineDisplay : public QWidget
{
public:
    // A further value row, shown before the error word.
    struct TExtraRow
    {
        QString Name; // of the value label
        QString Caption;
        const char *Key = nullptr; // of the caption in the dictionary, none for a fixed caption
    };

    // temperatures: the meter measures them (otherwise the row is left out).
    TOnlineDisplay(const QString &suffix, bool temperatures, const QList<TExtraRow> &extraRows,
                   QWidget *parent = nullptr);

    // The value labels of the extra rows, in their order.
    const QList<QLabel *> &ExtraValues() const { return m_extraValues; }
    void TranslateCaptions();

    // Flow, totals in the chosen units, temperature and the error word in errorBits binary digits.
    void ShowValues(const TOnlineValues &values, int errorBits);
    // The samples of range as the chart's points, and its range on both value axes.
    void ShowChart(const OnlineValues::TChartRange &range);

private:
    // Names as given; key: the caption's dictionary key, none for a fixed caption.
    QLabel *AddValueRow(const QString &name, const QString &captionName, const QString &caption,
                        const char *key = nullptr);
    QComboBox *AddUnitChoice(const QString &name, int row, const QList<OnlineValues::TDisplayUnit> &units);
    void BuildChart();

    QString m_suffix;
    QGridLayout *m_values = nullptr;
    QLabel *m_flow = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_totalPlus = nullptr;
    QLabel *m_totalMinus = nullptr;
    QLabel *m_auxPlus = nullptr;
    QLabel *m_temperature = nullptr;
    QLabel *m_errorCode = nullptr;
    QList<QLabel *> m_extraValues;
    QComboBox *m_flowUnit = nullptr;
    QComboBox *m_totalUnit = nullptr;
    // Caption labels with their dictionary keys.
    QList<std::pair<QLabel *, const char *>> m_captions;

    QChartView *m_chartView = nullptr;
    QChart *m_chart = nullptr;
    QLineSeries *m_series = nullptr;
    QValueAxis *m_axisX = nullptr;
    QValueAxis *m_axisLeft = nullptr;
    QValueAxis *m_axisRight = nullptr;
    // The series shares the list it was last given; the next tick fills the other one, so neither
    // is ever copied or reallocated.
    std::array<QList<QPointF>, 2> m_points;
    int m_nextPoints = 0;
};
