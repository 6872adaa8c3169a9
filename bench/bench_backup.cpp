// Saving and restoring a parameter backup of the largest Varnex structure on the meter simulator,
// which delays its answers by the wire time of 19200 baud 8E1, set against the wire time of the
// requests each operation makes: what is left is the cost of the link, the gauge and the files.

#include "WireTiming.h"
#include "link/MyModbus.h"
#include "model/NodeClass.h"
#include "operations/BackupOperations.h"
#include "operations/Repaint.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// A 32-bit value: function 3 for two registers (8 bytes out, 5 + 4 back) and function 16 for two
// registers (9 + 4 out, 8 back).
constexpr int ReadRequest = 8, ReadAnswer = 9, WriteRequest = 13, WriteAnswer = 8;

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TNodes nodes;
    nodes.LoadFromFile(QStringLiteral(FLOW_BENCH_STRUCTURE));
    const QList<int> registers = BackupFile::SavedRegisters(nodes);

    SimulatorProcess sim(TToolKind::Varnex);
    sim.setArguments({QStringLiteral("--wire"), QStringLiteral("19200,8E1")});
    if (!sim.startSerial(1)) {
        std::fprintf(stderr, "bench_backup: the simulator did not start\n");
        return 1;
    }
    TMyModbus link(TToolKind::Varnex);
    if (!OpenBenchLink(link, sim.comPort())) {
        std::fprintf(stderr, "bench_backup: the link did not open\n");
        return 1;
    }
    const QTemporaryDir folder;
    // The gauge of the wait window takes each step, as in the service window.
    int gauge = 0;
    const TProgress progress = [&gauge](int percent) {
        gauge = percent;
        RepaintWithoutInput();
    };

    QElapsedTimer timer;
    timer.start();
    const BackupOperations::TSaveResult saved =
        BackupOperations::Save(link, registers, {"1.0.0.1", "21.39", "004321"}, folder.filePath("b.dat"), progress);
    const double save = seconds(timer);
    if (!saved.Saved) {
        std::fprintf(stderr, "bench_backup: the save failed %s\n", qPrintable(saved.Error));
        return 1;
    }

    BackupOperations::TRestoreRequest request;
    request.Registers = registers;
    for (qsizetype i = 0; i < registers.size(); ++i)
        request.Values << int32_t(i + 1);
    request.UndoPath = folder.filePath("undo.dat");
    timer.restart();
    const BackupOperations::TRestoreResult restored = BackupOperations::Restore(link, request, progress);
    const double restore = seconds(timer);
    if (restored.Outcome != BackupOperations::TRestoreResult::Done || !restored.Mismatches.isEmpty()) {
        std::fprintf(stderr, "bench_backup: the restore failed %s\n", qPrintable(restored.Error));
        return 1;
    }

    TLineFormat line;
    ParseLineFormat(QStringLiteral("19200,8E1"), line);
    const double n = double(registers.size());
    const double read = double(TransactionMicroseconds(line, ReadRequest, ReadAnswer)) / 1e6;
    const double write = double(TransactionMicroseconds(line, WriteRequest, WriteAnswer)) / 1e6;
    const double saveWire = n * read;
    const double restoreWire = n * (2 * read + write);
    const bool saveSlower = save / saveWire >= restore / restoreWire;
    std::printf("backup %d values: save %.3f s, restore %.3f s, wire %.3f s, ratio %.2f\n", int(n), save, restore,
                saveSlower ? saveWire : restoreWire, saveSlower ? save / saveWire : restore / restoreWire);
    return 0;
}
