#pragma once

#include "BasicChildFrm.h"
#include "StatisticsSource.h"
#include "operations/LunorStatistics.h"

#include <memory>

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QPagedPaintDevice;
class QTreeWidget;
class QValueAxis;
class TformWait;
namespace Ui {
class TformStatistic;
}

// One statistics level of one date as a table and a graph, an MDI child of the main window: saved
// as CSV, printed, reloaded from the meter. It asks to save an unsaved table when it closes.
class TformStatistic : public TformBasicChild
{
    Q_OBJECT
public:
    // Level 1 keeps day 1 and month 1, level 2 day 1.
    TformStatistic(TStatisticsSource &source, TStatLevel level, int day, int month);
    ~TformStatistic() override;

    TStatLevel Level() const { return m_level; }
    int Day() const { return m_day; }
    int Month() const { return m_month; }
    bool Saved() const { return m_saved; }
    const QString &FileName() const { return m_fileName; }
    // The table as shown and exported.
    const TStatTable &Table() const { return m_table; }

    // Reads the level (always when force, else only when it was not read yet) and fills the table
    // and the graph with the units chosen now; after a failed read both stay empty.
    void ReadAndShow(bool force, TformWait &wait);
    // The report: the table pages, then the graph on a page of its own.
    void PrintReport(QPagedPaintDevice &device) const;

    void Save1Click();
    void Saveas1Click();
    void Print1Click();
    void Exit1Click();
    void Reload1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenu();
    void createChart();
    // True when the window may close.
    bool FormCloseQuery();
    // True when the table was written.
    bool save();
    bool saveAs();
    void SaveListViewAsCsv(const QString &fileName) const;

    QTreeWidget *visibleTable() const;
    void showTable();
    void DrawGraph(const QList<TStatPoint> &points);

    TStatisticsSource &m_source;
    std::unique_ptr<Ui::TformStatistic> ui;
    const TStatLevel m_level;
    const int m_day;
    const int m_month;
    QString m_fileName;
    bool m_saved = false;
    TStatTable m_table;

    QChartView *m_chartView = nullptr;
    QChart *m_chart = nullptr;
    QBarSeries *m_bars = nullptr;
    QBarSet *m_forward = nullptr;
    QBarSet *m_reverse = nullptr;
    QBarSet *m_total = nullptr;
    QLineSeries *m_flow = nullptr;
    QBarCategoryAxis *m_barAxis = nullptr;
    QCategoryAxis *m_timeAxis = nullptr;
    QValueAxis *m_valueAxis = nullptr;
};
