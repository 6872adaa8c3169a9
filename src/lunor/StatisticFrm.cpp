/*
 * Shows the statistics of one level and date as a table and a chart, and saves, prints or reloads
 * them. ReadAndShow has the TStatisticsSource read the level, converts the result in the chosen
 * units, and passes it to showTable and DrawGraph. The readings stay with the source, which must
 * outlive the window; the window keeps the converted m_table, which CSV export and printing reuse.
 * The level decides the layout: a flow line for five-minute data, volume bars for the others.
 */
#include "StatisticFrm.h"

#include "ui_StatisticFrm.h"

#include "StatisticRpt.h"
#include "model/Errors.h"
#include "operations/AtomicFile.h"
#include "operations/Dialogs.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OperationGuard.h"
#include "widgets/PrintPreview.h"
#include "widgets/WaitFrm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>

namespace {

QString bottomAxisTitle(TStatLevel level)
{
    switch (level) {
    case TStatLevel::Month:
        return QStringLiteral("Month");
    case TStatLevel::Day:
        return QStringLiteral("Day");
    case TStatLevel::Hour:
        return QStringLiteral("Hour");
    case TStatLevel::FiveMinutes:
        break;
    }
    // FiveMinutes breaks out of the switch to this line, which also covers a value outside the
    // enum.
    return QStringLiteral("Time");
}

// The five-minute axis names every hour.
constexpr int PointsPerHour = 12;

} // namespace

// Builds the window without reading anything: the table shows its column names and the chart is
// empty until ReadAndShow is called. The source is already asked for its statistics and units
// here, so it must be ready.
TformStatistic::TformStatistic(TStatisticsSource &source, TStatLevel level, int day, int month)
    : TformBasicChild(StatisticsCaption(level, day, month)), m_source(source),
      ui(std::make_unique<Ui::TformStatistic>()), m_level(level), m_day(day), m_month(month)
{
    auto *client = new QWidget(ClientArea());
    ui->setupUi(client);
    ClientArea()->layout()->addWidget(client);
    createMenu();
    createChart();
    const bool fiveMinutes = level == TStatLevel::FiveMinutes;
    ui->lvTable1->setVisible(!fiveMinutes);
    ui->lvTable2->setVisible(fiveMinutes);
    showTable();
    resize(600, 380);
}

TformStatistic::~TformStatistic() = default;

void TformStatistic::createMenu()
{
    auto *file = new QMenu(QStringLiteral("File"), this);
    file->menuAction()->setObjectName(QStringLiteral("File1"));
    // Binds a menu entry to a member function. Guarded wraps each handler, so an error such as the
    // EToolError of a failed save is dealt with there and does not pass into Qt's event loop.
    const auto item = [&](const char *name, const QString &caption, void (TformStatistic::*handler)()) {
        QAction *action = file->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, Guarded([this, handler] { (this->*handler)(); }));
        return action;
    };
    item("Save1", QStringLiteral("&Save"), &TformStatistic::Save1Click);
    item("Saveas1", QStringLiteral("Save &as"), &TformStatistic::Saveas1Click);
    item("Print1", QStringLiteral("Print"), &TformStatistic::Print1Click)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    item("Exit1", QStringLiteral("E&xit"), &TformStatistic::Exit1Click);
    AddMenuAction(file->menuAction());
    AddLevelItems();
    auto *reload = new QAction(QStringLiteral("Reload"), this);
    reload->setObjectName(QStringLiteral("Reload1"));
    connect(reload, &QAction::triggered, this, Guarded([this] { Reload1Click(); }));
    AddMenuAction(reload);
}

void TformStatistic::createChart()
{
    // Has no parent yet; the QChartView created below takes ownership. Series and axes are
    // children of the chart and go with it.
    m_chart = new QChart;
    m_chart->setTitle(Title());
    m_chart->legend()->setVisible(true);
    m_bars = new QBarSeries(m_chart);
    const auto barSet = [&](const char *name, const QString &title, const QColor &colour) {
        auto *set = new QBarSet(title, m_bars);
        set->setObjectName(QLatin1String(name));
        set->setColor(colour);
        set->setBorderColor(colour);
        m_bars->append(set);
        return set;
    };
    m_forward = barSet("Series1", QStringLiteral("Total +"), Qt::red);
    m_reverse = barSet("Series2", QStringLiteral("Total -"), Qt::yellow);
    m_total = barSet("Series3", QStringLiteral("Total"), QColor(0, 128, 128));
    m_bars->setLabelsVisible(false);
    m_flow = new QLineSeries(m_chart);
    m_flow->setObjectName(QStringLiteral("Series4"));
    m_flow->setName(QStringLiteral("Average Flow"));
    m_flow->setColor(Qt::red);
    m_chart->addSeries(m_bars);
    m_chart->addSeries(m_flow);

    m_barAxis = new QBarCategoryAxis(m_chart);
    m_timeAxis = new QCategoryAxis(m_chart);
    // Puts each label at its own point; by default Qt centres it within the category's interval.
    m_timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_valueAxis = new QValueAxis(m_chart);
    m_chart->addAxis(m_barAxis, Qt::AlignBottom);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    // A series can be attached only to an axis of the chart it belongs to, so both are added
    // first. The two series share the value axis but have separate bottom axes, of which DrawGraph
    // shows one.
    m_bars->attachAxis(m_barAxis);
    m_bars->attachAxis(m_valueAxis);
    m_flow->attachAxis(m_timeAxis);
    m_flow->attachAxis(m_valueAxis);

    m_chartView = new QChartView(m_chart, ui->tsGraph);
    m_chartView->setObjectName(QStringLiteral("chartGraph"));
    m_chartView->setAccessibleName(QStringLiteral("Graph"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    ui->tsGraph->layout()->addWidget(m_chartView);
    DrawGraph({});
}

void TformStatistic::ReadAndShow(bool force, TformWait &wait)
{
    // Emptied and redrawn before the read, so a failed or aborted read leaves a blank window and
    // not the old figures.
    m_table = {};
    showTable();
    DrawGraph({});
    if (!m_source.ReadLevel(m_level, m_day, m_month, force, wait))
        return;
    const TLunorStatistics &statistics = m_source.Statistics();
    // The cells are text with the locale's decimal sign, for example 12,5 where that is a comma.
    // The CSV file and the printout take the same m_table and so carry the same sign and units.
    m_table = StatisticsTable(statistics, m_level, m_day, m_month, m_source.Units(), QLocale().decimalPoint().at(0));
    showTable();
    DrawGraph(StatisticsGraph(statistics, m_level, m_day, m_month, m_source.Units()));
}

QTreeWidget *TformStatistic::visibleTable() const
{
    return m_level == TStatLevel::FiveMinutes ? ui->lvTable2 : ui->lvTable1;
}

void TformStatistic::showTable()
{
    QTreeWidget *table = visibleTable();
    // A window whose read failed still names its columns.
    const QStringList captions =
        m_table.Captions.isEmpty()
            ? StatisticsTable(m_source.Statistics(), m_level, m_day, m_month, m_source.Units(), QLatin1Char('.')).Captions
            : m_table.Captions;
    // Painting is held back while the rows are replaced, so the table is redrawn once. The tree
    // deletes its old items in clear and takes ownership of the new ones.
    table->setUpdatesEnabled(false);
    table->clear();
    table->setHeaderLabels(captions);
    QList<QTreeWidgetItem *> items;
    for (const QStringList &row : std::as_const(m_table.Rows))
        items.append(new QTreeWidgetItem(row));
    table->addTopLevelItems(items);
    table->header()->resizeSections(QHeaderView::ResizeToContents);
    table->setUpdatesEnabled(true);
}

// Replaces the whole content of the chart; an empty list gives bare axes. The series and axes are
// reused, so everything from the previous call has to be removed first.
void TformStatistic::DrawGraph(const QList<TStatPoint> &points)
{
    const bool flow = m_level == TStatLevel::FiveMinutes;
    const TStatUnits &units = m_source.Units();
    const QStringList unitNames = flow ? FlowUnitNames() : VolumeUnitNames();
    const int unit = flow ? units.Flow : units.Volume;
    // An index outside the list, such as -1 for no selection, leaves the brackets in the title
    // empty.
    const QString unitName = unit >= 0 && unit < unitNames.size() ? unitNames.at(unit) : QString();
    m_valueAxis->setTitleText(flow ? QStringLiteral("Average flow [%1]").arg(unitName)
                                   : QStringLiteral("Volume [%1]").arg(unitName));

    m_forward->remove(0, m_forward->count());
    m_reverse->remove(0, m_reverse->count());
    m_total->remove(0, m_total->count());
    m_flow->clear();
    m_barAxis->clear();
    // The loop runs over a copy of the labels, so removing them does not disturb it. The axis
    // accepts a label only once, so old ones would block equal new ones.
    for (const QString &label : m_timeAxis->categoriesLabels())
        m_timeAxis->remove(label);

    m_bars->setVisible(!flow);
    m_flow->setVisible(flow);
    m_barAxis->setVisible(!flow);
    m_timeAxis->setVisible(flow);
    for (QLegendMarker *marker : m_chart->legend()->markers(m_bars))
        marker->setVisible(!flow);
    for (QLegendMarker *marker : m_chart->legend()->markers(m_flow))
        marker->setVisible(flow);

    if (flow) {
        m_timeAxis->setTitleText(bottomAxisTitle(m_level));
        double lowest = 0;
        double highest = 0;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double value = points.at(i).Flow;
            m_flow->append(double(i), value);
            // Points 0, 12, 24 and so on get a label, one for each hour of five-minute values.
            if (i % PointsPerHour == 0)
                m_timeAxis->append(points.at(i).Label, double(i));
            lowest = i == 0 ? value : std::min(lowest, value);
            highest = i == 0 ? value : std::max(highest, value);
        }
        // With 288 points the axis runs from 0 to 287. With none or one it runs from 0 to 1, as a
        // range needs some width.
        m_timeAxis->setRange(0, std::max<double>(1, points.size() - 1));
        // Leaves a tenth of margin: values from -20 to 50 give -22 to 55. Without negative values
        // the axis starts at -10, and without positive ones it ends at 10, so zero is always in
        // view.
        m_valueAxis->setRange(lowest >= 0 ? -10 : 1.1 * lowest, highest > 0 ? 1.1 * highest : 10);
        return;
    }
    m_barAxis->setTitleText(bottomAxisTitle(m_level));
    QStringList labels;
    double highest = 0;
    // Bars and categories are matched by position, so each point adds one label and one value to
    // each of the three sets.
    for (const TStatPoint &point : points) {
        labels << point.Label;
        m_forward->append(point.Forward);
        m_reverse->append(point.Reverse);
        m_total->append(point.Total);
        highest = std::max(highest, point.Total);
    }
    m_barAxis->append(labels);
    // Thirty-one day numbers fit under the bars only upright.
    m_barAxis->setLabelsAngle(labels.size() > 12 ? -90 : 0);
    // An empty level still gets an axis to draw.
    m_valueAxis->setRange(0, highest > 0 ? 1.1 * highest : 1);
}

void TformStatistic::Save1Click()
{
    save();
}

void TformStatistic::Saveas1Click()
{
    saveAs();
}

// Returns false only when the user cancels the file dialog; a failed write throws. Until a first
// save has succeeded there is no confirmed file, so the name is asked for.
bool TformStatistic::save()
{
    if (!m_saved)
        return saveAs();
    SaveListViewAsCsv(m_fileName);
    return true;
}

bool TformStatistic::saveAs()
{
    // The first proposal comes from level and date; later ones repeat the name chosen last.
    if (m_fileName.isEmpty())
        m_fileName = StatisticsTitleName(m_level, m_day, m_month);
    TFileChoice choice;
    choice.FileName = m_fileName;
    choice.Filter = QStringLiteral("*.csv|*.csv");
    choice.DefaultSuffix = QStringLiteral("csv");
    QString chosen = Dialogs::SaveFile(choice);
    if (chosen.isEmpty())
        return false;
    // A name without an extension gets one, so july becomes july.csv, while july.txt stays as
    // typed.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".csv");
    m_fileName = chosen;
    SaveListViewAsCsv(chosen);
    // Reached only if the write did not throw. From then on Save writes without asking and
    // FormCloseQuery lets the window close without a question.
    m_saved = true;
    return true;
}

void TformStatistic::SaveListViewAsCsv(const QString &fileName) const
{
    // Written in one piece: a failed or interrupted write leaves an earlier file as it was.
    const QString error = WriteFileAtomically(fileName, StatisticsCsv(m_table));
    if (!error.isEmpty())
        throw EToolError(error);
}

void TformStatistic::Print1Click()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Listview Print"));
    QPrintPreviewDialog dialog(&printer, this);
    // The engine asks for the pages from inside its own code: no error may leave the handler.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *target) { RunGuarded([&] { PrintReport(*target); }); });
    PrintPreview::Run(dialog);
}

// Prints from m_table, taking only the column widths from the table on screen, so columns the user
// has resized keep their proportions as input. The callback renders the chart view into the
// rectangle it is given, stretching it to fit.
void TformStatistic::PrintReport(QPagedPaintDevice &device) const
{
    const QTreeWidget *table = visibleTable();
    QList<int> widths;
    for (int i = 0; i < table->columnCount(); ++i)
        widths << table->columnWidth(i);
    PrintStatistics(device, m_table, widths, StatisticsTitleName(m_level, m_day, m_month),
                    QLocale().toString(QDate::currentDate(), QLocale::ShortFormat),
                    [this](QPainter &painter, const QRectF &target) {
                        m_chartView->render(&painter, target, m_chartView->viewport()->rect(),
                                            Qt::IgnoreAspectRatio);
                    });
}

void TformStatistic::Exit1Click()
{
    CloseChild();
}

void TformStatistic::Reload1Click()
{
    // Declared before the wait window, so the operation ends only after that window has gone.
    const TOperationScope operation(*this);
    const TWaitScope wait(window(), QStringLiteral("Reading statistic...."), TWaitPlacement::OnScreen);
    // Forcing asks the source to read again where it would otherwise reuse what it already holds.
    ReadAndShow(true, wait.Wait());
}

// Decides whether the window may close. Yes closes it only if the save went through; cancelling
// the question or the file dialog keeps it open.
bool TformStatistic::FormCloseQuery()
{
    if (m_saved)
        return true;
    switch (Dialogs::YesNoCancel(QStringLiteral("Save to %1?").arg(Title()))) {
    case TAnswer::Yes:
        // A table that was not written keeps its window.
        return save();
    case TAnswer::No:
        return true;
    default:
        return false;
    }
}

void TformStatistic::closeEvent(QCloseEvent *event)
{
    // Stays false if saving throws inside RunGuarded, so after an error the window remains open
    // with its table.
    bool close = false;
    RunGuarded([&] { close = FormCloseQuery(); });
    if (close)
        event->accept();
    else
        event->ignore();
}
