// A full datalogger download (182 blocks of 90 registers) from the meter simulator on a pty:
// through our serial link and through libmodbus's master on the same pty, several rounds each,
// interleaved so that both meet the same machine load. With the simulator delaying its answers by
// the wire time of 19200 baud 8E1, both are also set against the computed wire time. Last, our
// download with the communication log window open (on the offscreen platform unless another is
// given) against the same download without it.

#include "WireTiming.h"
#include "link/MyModbus.h"
#include "operations/DataKorvel.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"
#include "widgets/CommLogFrm.h"
#include "widgets/CommunicationLog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <modbus.h>
#include <vector>

namespace {
constexpr int Blocks = 182;
constexpr int BlockRegisters = 90;
constexpr int FirstBlock = 9999;

struct TResult
{
    double Seconds = 0;
    int Failures = 0;
};

TResult downloadOurs(const SimulatorProcess &sim)
{
    TMyModbus link(sim.meter());
    TResult result;
    if (!OpenBenchLink(link, sim.comPort())) {
        result.Failures = Blocks;
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    for (int block = 0; block < Blocks; ++block)
        if (!ReadDataloggerBlock(link, 2139, block))
            ++result.Failures;
    result.Seconds = double(timer.nsecsElapsed()) / 1e9;
    link.Close();
    return result;
}

TResult downloadLibmodbus(const SimulatorProcess &sim)
{
    TResult result;
    modbus_t *master = modbus_new_rtu(sim.linkDevice().toLocal8Bit().constData(), 19200, 'E', 8, 1);
    modbus_set_slave(master, 1);
    modbus_set_response_timeout(master, 1, 0);
    if (modbus_connect(master) < 0) {
        modbus_free(master);
        result.Failures = Blocks;
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    uint16_t registers[BlockRegisters];
    for (int block = 0; block < Blocks; ++block)
        if (modbus_read_registers(master, FirstBlock + BlockRegisters * block, BlockRegisters, registers) !=
            BlockRegisters)
            ++result.Failures;
    result.Seconds = double(timer.nsecsElapsed()) / 1e9;
    modbus_close(master);
    modbus_free(master);
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs both masters in turn and gives their median times; false after a failed block.
bool measure(const SimulatorProcess &sim, int rounds, const char *label, double &ours, double &libmodbus)
{
    std::vector<double> oursTimes;
    std::vector<double> libmodbusTimes;
    for (int round = 1; round <= rounds; ++round) {
        const TResult a = downloadOurs(sim);
        const TResult b = downloadLibmodbus(sim);
        std::printf("%s round %d: ours %.3f s (%d failed), libmodbus %.3f s (%d failed)\n", label, round,
                    a.Seconds, a.Failures, b.Seconds, b.Failures);
        std::fflush(stdout);
        if (a.Failures || b.Failures)
            return false;
        oursTimes.push_back(a.Seconds);
        libmodbusTimes.push_back(b.Seconds);
    }
    ours = median(oursTimes);
    libmodbus = median(libmodbusTimes);
    return true;
}
// Our download with the log window open and without it, in turn; false after a failed block.
bool measureLog(const SimulatorProcess &sim, int rounds, double &with, double &without)
{
    std::vector<double> withTimes;
    std::vector<double> withoutTimes;
    for (int round = 1; round <= rounds; ++round) {
        const TResult plain = downloadOurs(sim);
        TCommunicationLog log;
        TFrameObserver *before = TFrameObserver::Install(&log);
        TformCommLog window(log);
        window.show();
        // Opened before the download, as a technician opens it: its first layout and paint are done.
        QApplication::processEvents();
        const TResult logged = downloadOurs(sim);
        TFrameObserver::Install(before);
        std::printf("log round %d: with the log window %.3f s (%d failed, %d lines), without %.3f s (%d failed)\n",
                    round, logged.Seconds, logged.Failures, log.rowCount(), plain.Seconds, plain.Failures);
        std::fflush(stdout);
        if (plain.Failures || logged.Failures)
            return false;
        withTimes.push_back(logged.Seconds);
        withoutTimes.push_back(plain.Seconds);
    }
    with = median(withTimes);
    without = median(withoutTimes);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Datalogger download: our serial link against libmodbus."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("rounds"), QStringLiteral("Rounds without wire delay (default 5)."),
         QStringLiteral("n"), QStringLiteral("5")},
        {QStringLiteral("wire-rounds"),
         QStringLiteral("Rounds at the wire time of 19200 8E1, 0 for none (default 1)."), QStringLiteral("n"),
         QStringLiteral("1")},
        {QStringLiteral("log-rounds"),
         QStringLiteral("Rounds with the log window open and without, 0 for none (default 3)."),
         QStringLiteral("n"), QStringLiteral("3")},
    });
    parser.process(app);
    const int rounds = qMax(1, parser.value(QStringLiteral("rounds")).toInt());
    const int wireRounds = qMax(0, parser.value(QStringLiteral("wire-rounds")).toInt());
    const int logRounds = qMax(0, parser.value(QStringLiteral("log-rounds")).toInt());

    SimulatorProcess sim(TToolKind::Varnex);
    if (!sim.startSerial(1)) {
        std::fprintf(stderr, "bench_datalogger: the simulator did not start\n");
        return 1;
    }
    double ours = 0;
    double libmodbus = 0;
    if (!measure(sim, rounds, "plain", ours, libmodbus))
        return 1;

    if (logRounds > 0) {
        double with = 0;
        double without = 0;
        if (!measureLog(sim, logRounds, with, without))
            return 1;
        std::printf("datalogger with the log window: %.3f s, without %.3f s, ratio %.2f\n", with, without,
                    with / without);
    }

    if (wireRounds > 0) {
        TLineFormat line;
        ParseLineFormat(QStringLiteral("19200,8E1"), line);
        sim.setArguments({QStringLiteral("--wire"), QStringLiteral("19200,8E1")});
        if (!sim.restart())
            return 1;
        double oursWire = 0;
        double libmodbusWire = 0;
        if (!measure(sim, wireRounds, "wire", oursWire, libmodbusWire))
            return 1;
        const double wire =
            double(Blocks) * double(TransactionMicroseconds(line, 8, 5 + 2 * BlockRegisters)) / 1e6;
        std::printf("wire time at 19200 8E1: %.3f s; libmodbus %.3f s (x%.2f)\n", wire, libmodbusWire,
                    libmodbusWire / wire);
        std::printf("wire-time ratio %.2f\n", oursWire / wire);
    }
    std::printf("datalogger %d blocks: ours %.3f s, libmodbus %.3f s, ratio %.2f\n", Blocks, ours, libmodbus,
                ours / libmodbus);
    return 0;
}
