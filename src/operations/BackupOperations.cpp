/*
 * Reads meter registers into a backup file and writes backed-up values to a meter, keeping a way
 * to undo it. Saving and restoring share one register-by-register reader that gives up at the
 * first abandoned read, so a caller gets the full list or nothing. A restore runs in a fixed
 * order: read all registers, store them at the undo path, write the chosen values, read those
 * back. One step counter spans these phases, so progress climbs once instead of restarting.
 */
#include "BackupOperations.h"

#include "AbortRetry.h"
#include "AtomicFile.h"
#include "link/MyCommunicationClass.h"
#include "model/Places.h"

#include <QDir>
#include <QFile>

namespace {

// Reports done of total steps as a percentage.
class TSteps
{
public:
    // At least 1, so that an empty register list reports 0 percent instead of dividing by zero.
    TSteps(const TProgress &progress, qsizetype total)
        : m_progress(progress), m_total(std::max<qsizetype>(total, 1))
    {
        report();
    }
    void Next()
    {
        ++m_done;
        report();
    }

private:
    void report() const
    {
        // Integer division rounds down: three steps report 0, 33, 66 and 100. An empty callback is
        // skipped.
        if (m_progress)
            m_progress(int(100 * m_done / m_total));
    }

    // Held by reference, so the callback must outlive this object.
    const TProgress &m_progress;
    qsizetype m_total;
    qsizetype m_done = 0;
};

std::optional<QList<int32_t>> readValues(TMyCommunication &link, const QList<int> &registers, TSteps &steps)
{
    QList<int32_t> values;
    values.reserve(registers.size());
    for (const int registerNumber : registers) {
        int32_t value = 0;
        // Registers count from 1 and link addresses from 0, so R1 is read at address 0. One
        // abandoned read drops the values already collected.
        if (!ReadWithRetry([&] { return link.ReadInteger(registerNumber - 1, value); }))
            return std::nullopt;
        values << value;
        steps.Next();
    }
    return values;
}

// The read-back of a restore, for the journal, whose entries of the values say "written".
void recordReadBack(const BackupOperations::TRestoreResult &result, int written)
{
    TChange change;
    change.Key = QStringLiteral("RESTORE");
    change.Name = QStringLiteral("Backup restore");
    change.New.Text = QStringLiteral("%1 values").arg(written);
    // A single mismatch, even a value that merely could not be read back, keeps the entry at
    // Written.
    change.Outcome = result.Mismatches.isEmpty() ? TChangeOutcome::ReadBack : TChangeOutcome::Written;
    QStringList differing;
    for (const BackupOperations::TMismatch &mismatch : result.Mismatches)
        differing << (mismatch.Read ? QStringLiteral("R%1 reads %2 instead of %3")
                                          .arg(mismatch.Register)
                                          .arg(*mismatch.Read)
                                          .arg(mismatch.Wanted)
                                    : QStringLiteral("R%1 not read back").arg(mismatch.Register));
    change.Message = differing.join(QStringLiteral("; "));
    MeterChanges::Record(change);
}

} // namespace

namespace BackupOperations {

BackupFile::TParsed OpenFile(const QString &path, const QString &firmwareText, int valueCount)
{
    // A backup holds a few hundred short lines; anything far larger is something else.
    constexpr qint64 LargestBackup = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()),
                {},
                {}};
    // Checked before readAll, so an oversized file is not loaded into memory; exactly 1048576
    // bytes still pass.
    if (file.size() > LargestBackup)
        return {QStringLiteral("This backup is corupted: the file is far too large."), {}, {}};
    return BackupFile::Parse(file.readAll(), firmwareText, valueCount);
}

QString AutomaticBackupPath(TToolKind tool, const QString &serialNumber)
{
    return Places::NewDataFile(tool, ToolName(tool) + QStringLiteral("AutoBackup") + serialNumber,
                               QStringLiteral(".dat"));
}

std::optional<QList<int32_t>> ReadValues(TMyCommunication &link, const QList<int> &registers,
                                         const TProgress &progress)
{
    TSteps steps(progress, registers.size());
    return readValues(link, registers, steps);
}

TSaveResult Save(TMyCommunication &link, const QList<int> &registers, const BackupFile::THeader &header,
                 const QString &path, const TProgress &progress)
{
    TSaveResult result;
    const std::optional<QList<int32_t>> values = ReadValues(link, registers, progress);
    if (!values)
        return result;
    result.Error = WriteFileAtomically(path, BackupFile::Write(header, *values));
    result.Saved = result.Error.isEmpty();
    return result;
}

TRestoreResult Restore(TMyCommunication &link, const TRestoreRequest &request, const TProgress &progress)
{
    TRestoreResult result;
    QList<int> chosen;
    // chosen holds positions in Registers, not register numbers, because Values, Targets and
    // before are looked up by the same position. If Chosen is shorter than Registers, value(i)
    // gives false past its end and those registers are left alone.
    for (qsizetype i = 0; i < request.Registers.size(); ++i) {
        if (request.Chosen.isEmpty() || request.Chosen.value(i))
            chosen << int(i);
    }
    // One step for each register read first, then a write and a read-back for each chosen one: 100
    // registers with 10 chosen make 120 steps, so the first phase ends at 83 percent.
    TSteps steps(progress, request.Registers.size() + 2 * chosen.size());

    // The way back comes first: without it nothing is written.
    const std::optional<QList<int32_t>> before = readValues(link, request.Registers, steps);
    if (!before) {
        result.Error = QStringLiteral("The meter's values could not be read, so no backup of them was made. "
                                      "Nothing was written.");
        return result;
    }
    // The undo file holds all registers, not just the chosen ones, under the meter's own header,
    // so it is a complete backup in itself.
    const QString undoError =
        WriteFileAtomically(request.UndoPath, BackupFile::Write(request.Meter, *before));
    if (!undoError.isEmpty()) {
        result.Error = undoError + QStringLiteral("\nNothing was written.");
        return result;
    }
    result.UndoPath = request.UndoPath;

    // Set ahead of the loop so that each early return below reports Stopped; Written then tells
    // how many values had already reached the meter.
    result.Outcome = TRestoreResult::Stopped;
    for (const int i : chosen) {
        const int registerNumber = request.Registers.at(i);
        if (request.StopRequested && request.StopRequested())
            return result;
        const MeterChanges::TTarget target =
            i < request.Targets.size()
                ? request.Targets.at(i)
                : MeterChanges::TTarget{QStringLiteral("R%1").arg(registerNumber), {}, {}};
        // The value read earlier goes along as the one being replaced, which spares another read.
        // Values must reach at least as far as the chosen positions, since at(i) does not tolerate
        // an index past the end.
        if (!MeterChanges::WriteInteger(link, target, registerNumber - 1, request.Values.at(i),
                                        WriteWithRetry, before->at(i))
                 .Written)
            return result;
        ++result.Written;
        steps.Next();
    }
    // Decided by the writes alone: what the read-back finds goes into Mismatches and leaves the
    // outcome at Done.
    result.Outcome = TRestoreResult::Done;

    // Read back once all are written: a meter may change a value of its own after a later write.
    // After an aborted read-back the rest count as unchecked without asking again.
    bool reading = true;
    for (const int i : chosen) {
        const int registerNumber = request.Registers.at(i);
        int32_t value = 0;
        reading = reading && ReadWithRetry([&] { return link.ReadInteger(registerNumber - 1, value); });
        if (!reading)
            result.Mismatches << TMismatch{registerNumber, request.Values.at(i), std::nullopt};
        else if (value != request.Values.at(i))
            result.Mismatches << TMismatch{registerNumber, request.Values.at(i), value};
        steps.Next();
    }
    // Reached only when no write failed or was stopped, so the size of chosen equals Written here.
    recordReadBack(result, int(chosen.size()));
    return result;
}

} // namespace BackupOperations
