// The GUI part of one real-time poll tick: a prepared poll shown on the real-time tab (labels, unit
// texts, error table, chart) and painted, many ticks in a row, on the offscreen platform. Prints the
// time per tick, its share of the tools' poll intervals, and the chart's series update as the tab
// does it (one preallocated list replaced) against dropping the oldest point and appending one.
//
//     QT_QPA_PLATFORM=offscreen bench_online_tick [--ticks N]

#include "OnlinePage.h"
#include "service/OnlineTab.h"
#include "session/ToolProfile.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QValueAxis>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int DefaultTicks = 500;
constexpr int ChartPoints = 100;

OnlineValues::TPoll poll(int tick)
{
    OnlineValues::TPoll p;
    p.Temperatures = p.OnlineRead = p.SensorsRead = p.AnalogRead = true;
    p.Online.Flow = 25 + 5 * std::sin(tick / 7.0);
    p.Online.Total = 1232.222 + tick / 1000.0;
    p.Online.TotalPlus = 1234.567 + tick / 1000.0;
    p.Online.TotalMinus = 2.345;
    p.Online.AuxPlus = p.Online.TotalPlus;
    p.Online.Temperature = 21.5;
    p.Online.ErrorWord = tick % 7 == 0 ? 0x80000001 : 0;
    p.Sensors = {21.5, 1.013};
    return p;
}

// Milliseconds per run of tick over ticks runs, each followed by a paint of widget.
double msPerTick(int ticks, QWidget &widget, const std::function<void(int)> &tick)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ticks; ++i) {
        tick(i);
        QCoreApplication::processEvents();
        widget.repaint();
    }
    return double(timer.nsecsElapsed()) / 1e6 / ticks;
}

// A chart like the tab's, on its own.
struct TBareChart
{
    QChartView View;
    QLineSeries *Series = new QLineSeries;
    QList<QPointF> Points[2];
    int Next = 0;

    TBareChart()
    {
        auto *chart = new QChart;
        chart->addSeries(Series);
        chart->createDefaultAxes();
        chart->axes(Qt::Horizontal).first()->setRange(0, 1e9);
        chart->axes(Qt::Vertical).first()->setRange(-40, 40);
        View.setChart(chart);
        View.resize(400, 250);
        View.show();
        for (QList<QPointF> &points : Points)
            points.resize(ChartPoints);
        for (int i = 0; i < ChartPoints; ++i)
            Series->append(i, 0);
    }
    void Replace(int tick)
    {
        QList<QPointF> &points = Points[Next];
        Next ^= 1;
        for (int i = 0; i < ChartPoints; ++i)
            points[i] = QPointF(tick + i, std::sin((tick + i) / 7.0));
        Series->replace(points);
    }
    void RemoveAndAppend(int tick)
    {
        Series->remove(0);
        Series->append(tick + ChartPoints - 1, std::sin((tick + ChartPoints - 1) / 7.0));
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int ticks = DefaultTicks;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--ticks")); at >= 0 && at + 1 < args.size())
        ticks = qMax(1, args.at(at + 1).toInt());

    // The page as the service window lays it out.
    const ToolProfile profile = ToolProfile::Varnex();
    OnlinePage page;
    page.resize(860, 560);
    TServiceContext context;
    context.Window = &page;
    context.Profile = &profile;
    TOnlineTab tab(page, context);
    page.show();
    tab.Start();
    tab.Stop(); // ticks come from here, not from the timer

    msPerTick(ticks / 10 + 1, page, [&tab](int i) { tab.ShowPoll(poll(i)); }); // warm-up
    const double tick = msPerTick(ticks, page, [&tab](int i) { tab.ShowPoll(poll(i)); });
    std::printf("online tick GUI: %.3f ms per tick over %d ticks\n", tick, ticks);
    std::printf("share of the poll interval: Varnex (%d ms) %.2f %%, Korvel (%d ms) %.2f %%\n",
                profile.OnlinePollMs, 100.0 * tick / profile.OnlinePollMs, ToolProfile::Korvel().OnlinePollMs,
                100.0 * tick / ToolProfile::Korvel().OnlinePollMs);

    TBareChart bare;
    msPerTick(ticks / 10 + 1, bare.View, [&bare](int i) { bare.Replace(i); });
    const double replaced = msPerTick(ticks, bare.View, [&bare](int i) { bare.Replace(i); });
    const double appended = msPerTick(ticks, bare.View, [&bare](int i) { bare.RemoveAndAppend(i); });
    std::printf("chart update with paint: replace %.3f ms, remove+append %.3f ms, ratio %.2f\n", replaced,
                appended, appended / replaced);
    return 0;
}
