// The service report of the largest Varnex structure, read from the meter simulator delaying its
// answers by the wire time of 19200 baud 8E1 and laid out as a PDF, set against the wire time of
// the reads it made: what is left is the cost of the link, the decoding and the layout.

#include "WireTiming.h"
#include "link/MyModbus.h"
#include "model/NodeClass.h"
#include "operations/MeterIdentity.h"
#include "operations/Repaint.h"
#include "operations/ServiceReport.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"
#include "widgets/ServiceReportDocument.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// A 32-bit value: function 3 for two registers, 8 bytes out and 5 + 4 back.
constexpr int ReadRequest = 8, ReadAnswer = 9;
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TNodes nodes;
    nodes.LoadFromFile(QStringLiteral(FLOW_BENCH_STRUCTURE));

    SimulatorProcess sim(TToolKind::Varnex);
    sim.setArguments({QStringLiteral("--wire"), QStringLiteral("19200,8E1")});
    if (!sim.startSerial(1)) {
        std::fprintf(stderr, "bench_report: the simulator did not start\n");
        return 1;
    }
    TMyModbus link(TToolKind::Varnex);
    if (!OpenBenchLink(link, sim.comPort())) {
        std::fprintf(stderr, "bench_report: the link did not open\n");
        return 1;
    }
    TMeterIdentity meter;
    meter.Tool = TToolKind::Varnex;
    meter.Protocol = pkModbusRtu;
    meter.Firmware = 2139;
    meter.SerialNumber = 4321;
    const QTemporaryDir folder;

    QString before;
    sim.command(QStringLiteral("requests"), &before);
    QElapsedTimer timer;
    timer.start();
    // Every level open: every value of the structure is read.
    ServiceReport::TContent content = ServiceReport::Read(
        link, meter, nodes, [](const TNode &) { return true; }, [](int) { RepaintWithoutInput(); });
    const double reading = double(timer.nsecsElapsed()) / 1e9;
    content.Technician = QStringLiteral("bench");
    const QString error =
        ServiceReportDocument::WritePdf(content, true, folder.filePath(QStringLiteral("r.pdf")));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!error.isEmpty() || !content.Unread.isEmpty()) {
        std::fprintf(stderr, "bench_report: %s, %d values unread\n", qPrintable(error),
                     int(content.Unread.size()));
        return 1;
    }
    QString after;
    sim.command(QStringLiteral("requests"), &after);
    const int reads = after.toInt() - before.toInt();

    TLineFormat line;
    ParseLineFormat(QStringLiteral("19200,8E1"), line);
    const double wire = reads * double(TransactionMicroseconds(line, ReadRequest, ReadAnswer)) / 1e6;
    std::printf("service report %d reads: %.3f s (reading %.3f s, the PDF %.3f s), wire %.3f s, ratio %.2f\n",
                reads, seconds, reading, seconds - reading, wire, seconds / wire);
    return 0;
}
