/*
 * Runs Save and Restore over a serial link against a simulated meter. Each test gets a new
 * simulator, link and folder, sets the registers by simulator command, runs the operation, and
 * then looks at the registers through the simulator instead of the link under test. The progress
 * callback also serves as a clock: by counting its reports, a test can place a fault, a stop
 * request or a changed value at an exact step. Register numbers here count from 1, while the
 * simulator's commands and faults count from 0.
 */
#include "support/ScriptedDialogs.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"

#include "link/MyModbus.h"
#include "operations/BackupOperations.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace BackupOperations;

namespace {

// Four user parameters of 32 bits each (registers numbered from 1).
const QList<int> Registers = {2001, 2003, 2005, 2007};

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty, so a missing file fails the comparison with the
    // expected bytes.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_BackupOperations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void saveWritesTheFileOfTheMetersValues();
    void abortedSaveLeavesTheOlderFile();
    void restoreMakesTheMeterEqualAndKeepsTheWayBack();
    void restoreWritesOnlyTheChosenValues();
    void restoreWithoutTheWayBackWritesNothing_data();
    void restoreWithoutTheWayBackWritesNothing();
    void abortedWriteStopsTheRestore();
    void stopRequestEndsTheRestoreAfterTheCurrentWrite();
    void valueTheMeterDoesNotTakeIsListed();

private:
    void setValues(const QList<int32_t> &values);
    QList<int32_t> meterValues();

    // The link is declared after the simulator and so is destroyed before it, the same order
    // cleanup() uses.
    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<TMyModbus> m_link;
    std::unique_ptr<QTemporaryDir> m_folder;
    QList<int> m_progress;
};

void tst_BackupOperations::init()
{
    m_simulator = std::make_unique<SimulatorProcess>(TToolKind::Varnex);
    // The simulator must be serving before the link is opened. A new process for each test also
    // means that faults and values set by one test do not reach the next.
    QVERIFY(m_simulator->startSerial(1));
    m_link = std::make_unique<TMyModbus>(TToolKind::Varnex);
    QVERIFY(OpenSerialLink(*m_link));
    m_folder = std::make_unique<QTemporaryDir>();
    m_progress.clear();
}

void tst_BackupOperations::cleanup()
{
    m_link.reset();
    m_simulator.reset();
    m_folder.reset();
}

void tst_BackupOperations::setValues(const QList<int32_t> &values)
{
    // Value i goes to Registers[i] less 1, so the first one is set at 2000. The list must not be
    // longer than Registers, because at() requires a valid index.
    for (qsizetype i = 0; i < values.size(); ++i)
        QVERIFY(m_simulator->command(QStringLiteral("set %1 %2").arg(Registers.at(i) - 1).arg(values.at(i))));
}

QList<int32_t> tst_BackupOperations::meterValues()
{
    QList<int32_t> values;
    for (const int registerNumber : Registers)
        values << m_simulator->value(registerNumber - 1);
    return values;
}

void tst_BackupOperations::saveWritesTheFileOfTheMetersValues()
{
    setValues({1500, -2, 0x5A3C, 70000});
    const QString path = m_folder->filePath(QStringLiteral("VarnexBackup012345.dat"));
    const TSaveResult result = Save(*m_link, Registers, {"1.2.0.15", "20.10", "012345"}, path,
                                    [this](int percent) { m_progress << percent; });
    QVERIFY2(result.Saved, qPrintable(result.Error));
    // Each value XOR 0x5A3C: 1500 (0x05DC) ^ 0x5A3C = 0x5FE0 = 24544; -2 (0xFFFFFFFE) ^ 0x5A3C = 0xFFFFA5C2 =
    // -23102; 0x5A3C ^ 0x5A3C = 0; 70000 (0x11170) ^ 0x5A3C = 0x14B4C = 84812.
    QCOMPARE(readFile(path),
             QByteArray("1.2.0.15\r\n20.10\r\n012345\r\n8\r\n24544\r\n-23102\r\n0\r\n84812\r\n"));
    // One report of 0 at the start, then one for each of the four registers read, in steps of 25.
    QCOMPARE(m_progress, (QList<int>{0, 25, 50, 75, 100}));
}

void tst_BackupOperations::abortedSaveLeavesTheOlderFile()
{
    const QString path = m_folder->filePath(QStringLiteral("backup.dat"));
    QFile older(path);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("older backup\r\n");
    older.close();
    // Address 2004 is register 2005, the third value, so two reads succeed before the dialog
    // appears.
    QVERIFY(m_simulator->fault(QStringLiteral("silent@2004")));
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Retry).answer(TDialogKind::AbortRetry, TAnswer::Abort);
    const TSaveResult result = Save(*m_link, Registers, {"1", "20.10", "1"}, path);
    QVERIFY(!result.Saved);
    // An abort by the user leaves Saved false with no error text; that is how it differs from a
    // failure that needs a message.
    QVERIFY(result.Error.isEmpty());
    // The older file must be intact byte for byte, so the target may not be opened for writing
    // until all values have been read.
    QCOMPARE(readFile(path), QByteArray("older backup\r\n"));
    QCOMPARE(dialogs.texts(), QStringList(2, QStringLiteral("Reading error")));
}

void tst_BackupOperations::restoreMakesTheMeterEqualAndKeepsTheWayBack()
{
    setValues({1, 2, 3, 4});
    TRestoreRequest request;
    request.Registers = Registers;
    request.Values = {1500, -2, 0, 70000};
    request.Meter = {"1.2.0.15", "20.10", "012345"};
    request.UndoPath = m_folder->filePath(QStringLiteral("undo.dat"));
    const TRestoreResult result = Restore(*m_link, request, [this](int percent) { m_progress << percent; });
    QCOMPARE(result.Outcome, TRestoreResult::Done);
    QCOMPARE(result.Written, 4);
    QVERIFY(result.Mismatches.isEmpty());
    QCOMPARE(meterValues(), request.Values);
    QCOMPARE(result.UndoPath, request.UndoPath);
    // 1..4 XOR 0x5A3C: 23101, 23102, 23103, 23096.
    QCOMPARE(readFile(request.UndoPath),
             QByteArray("1.2.0.15\r\n20.10\r\n012345\r\n8\r\n23101\r\n23102\r\n23103\r\n23096\r\n"));
    // 4 reads, 4 writes, 4 read-backs.
    QCOMPARE(m_progress.size(), 13);
    // The opening 0 is the report that makes thirteen out of the twelve steps.
    QCOMPARE(m_progress.first(), 0);
    QCOMPARE(m_progress.last(), 100);
    QVERIFY(std::is_sorted(m_progress.begin(), m_progress.end()));
}

void tst_BackupOperations::restoreWritesOnlyTheChosenValues()
{
    setValues({1, 2, 3, 4});
    TRestoreRequest request;
    request.Registers = Registers;
    request.Values = {10, 20, 30, 40};
    // Chosen runs parallel to Registers and Values. The other tests leave it empty, and then all
    // values are written.
    request.Chosen = {false, true, false, true};
    request.UndoPath = m_folder->filePath(QStringLiteral("undo.dat"));
    const TRestoreResult result = Restore(*m_link, request);
    QCOMPARE(result.Outcome, TRestoreResult::Done);
    QCOMPARE(result.Written, 2);
    QCOMPARE(meterValues(), (QList<int32_t>{1, 20, 3, 40}));
}

void tst_BackupOperations::restoreWithoutTheWayBackWritesNothing_data()
{
    QTest::addColumn<bool>("readFails");
    QTest::newRow("the meter's values cannot be read") << true;
    QTest::newRow("the automatic backup cannot be written") << false;
}

void tst_BackupOperations::restoreWithoutTheWayBackWritesNothing()
{
    QFETCH(bool, readFails);
    setValues({1, 2, 3, 4});
    TRestoreRequest request;
    request.Registers = Registers;
    request.Values = {10, 20, 30, 40};
    // The folder no/such does not exist, so the automatic backup fails when its file is written,
    // after the reads have succeeded.
    request.UndoPath =
        m_folder->filePath(readFails ? QStringLiteral("undo.dat") : QStringLiteral("no/such/undo.dat"));
    ScriptedDialogs dialogs;
    if (readFails) {
        // Address 2006 is the last of the four registers. Three values have been read when this
        // fails, and still nothing may be written.
        QVERIFY(m_simulator->fault(QStringLiteral("silent@2006")));
        dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    }
    const TRestoreResult result = Restore(*m_link, request);
    QCOMPARE(result.Outcome, TRestoreResult::NotStarted);
    QVERIFY(result.Error.contains(QStringLiteral("Nothing was written")));
    // An empty path tells the caller that there is no file to go back to.
    QVERIFY(result.UndoPath.isEmpty());
    QVERIFY(m_simulator->clearFaults());
    QCOMPARE(meterValues(), (QList<int32_t>{1, 2, 3, 4}));
}

void tst_BackupOperations::abortedWriteStopsTheRestore()
{
    setValues({1, 2, 3, 4});
    TRestoreRequest request;
    request.Registers = Registers;
    request.Values = {10, 20, 30, 40};
    request.UndoPath = m_folder->filePath(QStringLiteral("undo.dat"));
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    int calls = 0;
    // Once the way back is read (the fifth report), the meter refuses the third value.
    const TRestoreResult result = Restore(*m_link, request, [&](int) {
        if (++calls == 5)
            QVERIFY(m_simulator->fault(QStringLiteral("exception:4@2004")));
    });
    QCOMPARE(result.Outcome, TRestoreResult::Stopped);
    // 10 and 20 were written before the third write was refused, so the meter is left with a
    // mixture. The path of the backup is therefore returned even though the restore did not
    // finish.
    QCOMPARE(result.Written, 2);
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Write error")});
    QVERIFY(m_simulator->clearFaults());
    QCOMPARE(meterValues(), (QList<int32_t>{10, 20, 3, 4}));
    QCOMPARE(result.UndoPath, request.UndoPath);
    QVERIFY(QFile::exists(request.UndoPath));
}

void tst_BackupOperations::stopRequestEndsTheRestoreAfterTheCurrentWrite()
{
    setValues({1, 2, 3, 4});
    TRestoreRequest request;
    request.Registers = Registers;
    request.Values = {10, 20, 30, 40};
    request.UndoPath = m_folder->filePath(QStringLiteral("undo.dat"));
    // Call 1 is the opening 0 and calls 2 to 5 follow the reads, so call 6 makes this 1 and call 7
    // makes it 2. The stop request then turns true, before the third value is written.
    int writes = 0;
    // Ctrl-C arrives while the second value is written.
    request.StopRequested = [&writes] { return writes == 2; };
    int calls = 0;
    const TRestoreResult result = Restore(*m_link, request, [&](int) {
        // Reports 0..4 belong to reading the way back; each later one follows a write.
        if (++calls > 5)
            ++writes;
    });
    QCOMPARE(result.Outcome, TRestoreResult::Stopped);
    QCOMPARE(result.Written, 2);
    QCOMPARE(meterValues(), (QList<int32_t>{10, 20, 3, 4}));
    QVERIFY(QFile::exists(request.UndoPath));
}

void tst_BackupOperations::valueTheMeterDoesNotTakeIsListed()
{
    setValues({1, 2, 3, 4});
    TRestoreRequest request;
    request.Registers = Registers;
    request.Values = {10, 20, 30, 40};
    request.UndoPath = m_folder->filePath(QStringLiteral("undo.dat"));
    int calls = 0;
    // After the last write the meter puts its own value into the second parameter.
    const TRestoreResult result = Restore(*m_link, request, [&](int) {
        // Call 9 is the opening report plus four reads plus four writes, so the change falls
        // between the last write and the read-back. Address 2002 is register 2003.
        if (++calls == 9)
            QVERIFY(m_simulator->command(QStringLiteral("set 2002 99")));
    });
    // A value that reads back differently does not change the outcome; the caller has to look at
    // Mismatches as well.
    QCOMPARE(result.Outcome, TRestoreResult::Done);
    QCOMPARE(result.Mismatches.size(), 1);
    QCOMPARE(result.Mismatches.first().Register, 2003);
    QCOMPARE(result.Mismatches.first().Wanted, 20);
    QCOMPARE(result.Mismatches.first().Read, std::optional<int32_t>(99));
}

QTEST_MAIN(tst_BackupOperations)
#include "tst_BackupOperations.moc"
