// A day of the real-time poll: the service window's real-time tab of Varnex (or Korvel) on the meter
// simulator, recording to a file, its poll timer shortened, ticking as often as the tool's own
// interval would in the given hours. At checkpoints (the first hour, then every four hours, and
// the end) it prints what the process holds, and at the end the ratios of the last count to the
// first. It measures; it does not judge.
//
//     bench_long_session [--tool Varnex|Korvel] [--hours H] [--ticks N] [--tick-ms MS] [--fault-rate R]

#include "LongSession.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int HoursBetweenCheckpoints = 4;

struct TCheckpoint
{
    int Ticks = 0;
    TResourceCount Count;
};

void print(const LongSession &session, const TCheckpoint &point, double seconds)
{
    const TResourceCount &c = point.Count;
    std::printf("ticks %6d (%5.2f h): resident %lld KiB, fds %d, QTimers %d (registered %d), "
                "top-level widgets %d, objects %d, recorded polls %d, %.1f s\n",
                point.Ticks, double(point.Ticks) / session.ticksPerHour(), c.ResidentKiB, c.OpenFiles,
                c.Timers, c.RegisteredTimers, c.TopLevelWidgets, c.Objects, session.recordedPolls(), seconds);
    std::fflush(stdout);
}

double ratio(double end, double first)
{
    return first > 0 ? end / first : 0;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption toolOption(QStringLiteral("tool"), QStringLiteral("Varnex or Korvel."),
                                        QStringLiteral("tool"), QStringLiteral("Varnex"));
    const QCommandLineOption hoursOption(QStringLiteral("hours"), QStringLiteral("Hours of the tool's poll."),
                                         QStringLiteral("H"), QStringLiteral("24"));
    const QCommandLineOption ticksOption(QStringLiteral("ticks"), QStringLiteral("Ticks, instead of hours."),
                                         QStringLiteral("N"));
    const QCommandLineOption tickOption(QStringLiteral("tick-ms"), QStringLiteral("The shortened interval."),
                                        QStringLiteral("MS"), QStringLiteral("1"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault-rate"),
        QStringLiteral("Faulty answers, as metersim's --fault-rate takes them."), QStringLiteral("R"));
    parser.addOptions({toolOption, hoursOption, ticksOption, tickOption, faultOption});
    parser.process(app);

    const bool korvel = parser.value(toolOption).compare(QStringLiteral("Korvel"), Qt::CaseInsensitive) == 0;
    LongSession session(korvel ? ToolProfile::Korvel() : ToolProfile::Varnex(), parser.value(faultOption));
    const int perHour = session.ticksPerHour();
    const int total = parser.isSet(ticksOption) ? std::max(1, parser.value(ticksOption).toInt())
                                                : int(parser.value(hoursOption).toDouble() * perHour);
    QString error;
    if (total < 1 || !session.open(parser.value(tickOption).toInt(), error)) {
        std::fprintf(stderr, "bench_long_session: %s\n",
                     error.isEmpty() ? "nothing to run" : qPrintable(error));
        return 1;
    }
    std::printf("%s real-time tab: %d ticks = %.2f h of its %d ms poll, ticking every %d ms, recording to a "
                "file\n",
                korvel ? "Korvel" : "Varnex", total, double(total) / perHour, session.profile().OnlinePollMs,
                parser.value(tickOption).toInt());

    // The first hour, then every few hours, and the end.
    QList<int> checkpoints;
    for (int at = std::min(perHour, total); at < total; at += HoursBetweenCheckpoints * perHour)
        checkpoints << at;
    checkpoints << total;

    QElapsedTimer clock;
    clock.start();
    QList<TCheckpoint> counts;
    for (const int at : std::as_const(checkpoints)) {
        if (!session.runUntil(at)) {
            std::fprintf(stderr, "bench_long_session: the poll stalled at tick %d\n", session.ticks());
            return 1;
        }
        counts.append({session.ticks(), session.count()});
        print(session, counts.last(), double(clock.elapsed()) / 1000);
    }
    const TResourceCount &first = counts.first().Count;
    const TResourceCount &end = counts.last().Count;
    // The recording's file choice, and any notice of a poll that failed.
    std::printf("faulty answers: %d, dialogs shown: %d\n", session.faults(),
                int(session.dialogs().calls().size()));
    for (const ScriptedDialogs::Call &call : session.dialogs().calls().mid(1))
        std::printf("  %s\n", qPrintable(call.text));
    std::printf("ratios end/first: memory %.3f, fds %.3f, timers %.3f, windows %.3f (objects %.3f), "
                "%.1f s for %.2f h\n",
                ratio(end.ResidentKiB, first.ResidentKiB), ratio(end.OpenFiles, first.OpenFiles),
                ratio(end.Timers, first.Timers), ratio(end.TopLevelWidgets, first.TopLevelWidgets),
                ratio(end.Objects, first.Objects), double(clock.elapsed()) / 1000, double(total) / perHour);
    return 0;
}
