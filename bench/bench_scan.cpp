// Finding a Korvel meter placed at the last combination of a full sweep of the tool's baud rates and
// slave IDs 1 to 247, on a pty where the simulator answers only at its own line speed, set against a
// floor that does not depend on the reply window the scan chooses: per try the wire time of the
// request and of its answer, 3.5 characters of line quiet, and 20 ms of an adapter's latency.

#include "operations/DeviceList.h"
#include "operations/MeterScan.h"
#include "link/ScanPort.h"
#include "link/SerialPortSetup.h"
#include "support/SimulatorProcess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {
// The identification's first read: 8 bytes out, 9 back (two registers).
constexpr int RequestBytes = 8;
constexpr int AnswerBytes = 9;
constexpr double QuietCharacters = 3.5;
constexpr double AdapterLatencyMs = 20;
// A pty carries no parity: one parity, as four would only repeat the same tries.
constexpr int Parity = 0; // Even, 1 stopbit

double floorMs(const MeterScan::TCandidate &candidate)
{
    return MeterScan::WireMs(candidate, RequestBytes + AnswerBytes) + QuietCharacters * MeterScan::WireMs(candidate, 1) +
           AdapterLatencyMs;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A full baud x slave-ID scan against its floor."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("last-slave"), QStringLiteral("The sweep's last slave ID (default 247)."),
                      QStringLiteral("id"), QStringLiteral("247")});
    parser.process(app);
    const int lastSlave = qBound(2, parser.value(QStringLiteral("last-slave")).toInt(), 247);

    MeterScan::TPlan plan;
    plan.Tool = TToolKind::Korvel;
    for (const TBaudChoice &choice : DeviceList::ModbusBaudRates(plan.Tool))
        plan.BaudCodes << choice.Code;
    plan.ParityIndexes = {Parity};
    plan.LastSlave = lastSlave;
    plan.FloorMs = int(AdapterLatencyMs);
    const MeterScan::TCandidate last{plan.BaudCodes.last(), Parity, lastSlave};
    const int32_t baud = SerialPortSetup::BaudRate(TComPortBaudRate(last.BaudCode));

    SimulatorProcess sim(TToolKind::Korvel);
    sim.setArguments({QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--slave"),
                      QString::number(lastSlave)});
    if (!sim.startOwnPty(1)) {
        std::fprintf(stderr, "bench_scan: the simulator did not start\n");
        return 1;
    }
    TSerialScanPort port(sim.linkDevice());
    QElapsedTimer timer;
    timer.start();
    const MeterScan::TResult result = MeterScan::Run(port, plan, {}, {});
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!result.Error.isEmpty() || result.Found.isEmpty() || !(result.Found.last().Where == last)) {
        std::fprintf(stderr, "bench_scan: the meter at %d baud, slave %d was not found %s\n", baud, lastSlave,
                     qPrintable(result.Error));
        return 1;
    }
    double floor = 0;
    const QList<MeterScan::TCandidate> order = MeterScan::Order(plan);
    for (int i = 0; i < result.Tries; ++i)
        floor += floorMs(order.at(i)) / 1000;
    std::printf("scan %d tries: %.3f s, floor %.3f s, ratio %.2f\n", result.Tries, seconds, floor, seconds / floor);
    return 0;
}
