// A whole month of Lunor statistics (the month level, the day level of the month, and the hour and
// five-minute levels of one day: 23 requests) read through our proprietary serial link from the meter
// simulator, which delays each answer by its wire time at 9600 baud 8N1, set against that wire time
// and the rests between the requests of a level.
// The link's cost beyond the wire is how long it takes to notice a complete answer.

#include "WireTiming.h"
#include "link/MyCommPort.h"
#include "operations/LunorStatistics.h"
#include "support/SimulatorProcess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int Month = 3;
constexpr int Day = 14;
constexpr int SerialNumber = 2345678;
constexpr int RequestBytes = 11;
constexpr int FrameBytes = 15; // the answer's header and checksum around its data

// The levels in the order a technician opens them, with each request's answer data length.
struct TLevel
{
    TStatLevel Level;
    std::vector<int> AnswerData;
};
const std::vector<TLevel> &levels()
{
    static const std::vector<TLevel> all = {
        {TStatLevel::Month, std::vector<int>(12, MonthReplyBytes)},
        {TStatLevel::Day, {FirstDaysReplyBytes, LaterDaysReplyBytes}},
        {TStatLevel::Hour, {HourReplyBytes}},
        {TStatLevel::FiveMinutes, std::vector<int>(8, FiveMinuteReplyBytes)},
    };
    return all;
}

// The wire time of the requests and answers, and the rests the protocol asks for between them.
double wireSeconds(const TLineFormat &line)
{
    int64_t micro = 0;
    for (const TLevel &level : levels()) {
        for (const int data : level.AnswerData)
            micro += TransactionMicroseconds(line, RequestBytes, data + FrameBytes);
        micro += int64_t(RestsOfLevel(level.Level)) * RestBetweenRequestsMs * 1000;
    }
    return double(micro) / 1e6;
}

// Seconds for the four levels, or -1 when a level failed.
double readMonth(const SimulatorProcess &sim)
{
    TMyCommPort link(TToolKind::Lunor);
    TLinkConfig config;
    config.ComPort = sim.comPort();
    config.DeviceAddress = SerialNumber;
    config.Timeout = 1000;
    link.Configure(config);
    if (!link.Open())
        return -1;
    TLunorStatistics statistics;
    QElapsedTimer timer;
    timer.start();
    for (const TLevel &level : levels())
        if (!statistics.Read(link, level.Level, Day, Month, {}))
            return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A month of Lunor statistics against its wire time."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Rounds (default 3)."), QStringLiteral("n"),
                      QStringLiteral("3")});
    parser.process(app);
    const int rounds = qMax(1, parser.value(QStringLiteral("rounds")).toInt());

    TLineFormat line;
    ParseLineFormat(QStringLiteral("9600,8N1"), line);
    SimulatorProcess sim(TToolKind::Lunor);
    // The meter's clock after the month read, so that every level holds data.
    sim.setArguments({QStringLiteral("--wire"), QStringLiteral("9600,8N1"), QStringLiteral("--clock"),
                      QStringLiteral("2026-12-16T12:00:00"), QStringLiteral("--serial-number"),
                      QString::number(SerialNumber)});
    if (!sim.startSerial(1)) {
        std::fprintf(stderr, "bench_lunor_month: the simulator did not start\n");
        return 1;
    }
    std::vector<double> times;
    for (int round = 1; round <= rounds; ++round) {
        times.push_back(readMonth(sim));
        std::printf("round %d: %.3f s\n", round, times.back());
        std::fflush(stdout);
        if (times.back() < 0) {
            std::fprintf(stderr, "bench_lunor_month: a level failed\n");
            return 1;
        }
    }
    const double ours = median(times);
    const double wire = wireSeconds(line);
    std::printf("lunor month: ours %.3f s, wire %.3f s, ratio %.2f\n", ours, wire, ours / wire);
    return 0;
}
