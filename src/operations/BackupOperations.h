#pragma once

#include "BackupFile.h"
#include "MeterChanges.h"
#include "Progress.h"
#include "model/ToolKind.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class TMyCommunication;

// Saving, restoring and comparing a parameter backup on a meter. Every register access runs in
// the Abort/Retry loop ("Reading error" / "Write error"); the user is asked only through the
// dialog seam. Progress goes from 0 to 100.
namespace BackupOperations {

// The meter's values of the registers (numbered from 1), in their order; nullopt after Abort.
std::optional<QList<int32_t>> ReadValues(TMyCommunication &link, const QList<int> &registers,
                                         const TProgress &progress = {});

// A backup file read and checked for the meter (BackupFile::Parse), with why it cannot be read
// (missing, unreadable, far too large for a backup) as its Error.
BackupFile::TParsed OpenFile(const QString &path, const QString &firmwareText, int valueCount);

// Where the meter's values go before a restore: "<tool>AutoBackup<serial number>.dat" in the tool's
// per-user folder, numbered so that no earlier one is replaced.
QString AutomaticBackupPath(TToolKind tool, const QString &serialNumber);

struct TSaveResult
{
    bool Saved = false;
    QString Error; // empty with Saved false: the user aborted a read
};

// Reads the registers and writes the backup file; nothing is written unless every read succeeded.
TSaveResult Save(TMyCommunication &link, const QList<int> &registers, const BackupFile::THeader &header,
                 const QString &path, const TProgress &progress = {});

struct TRestoreRequest
{
    QList<int> Registers;      // SavedRegisters of the meter's structure
    QList<int32_t> Values;     // the file's values, one per register
    QList<bool> Chosen;        // which values to write; empty: all
    BackupFile::THeader Meter; // the meter's own header, for the automatic backup
    QString UndoPath;          // where the meter's values are saved before the first write
    // What each register is, for the service journal; none: the register numbers.
    QList<MeterChanges::TTarget> Targets;
    // Asked before each write; true stops the restore there (a console program's Ctrl-C).
    std::function<bool()> StopRequested;
};

struct TMismatch
{
    int Register = 0;
    int32_t Wanted = 0;
    std::optional<int32_t> Read; // nullopt: it could not be read back
};

struct TRestoreResult
{
    enum TOutcome
    {
        Done,       // every chosen value written and read back
        NotStarted, // the meter is untouched (the undo backup could not be made)
        Stopped,    // the user aborted a write or asked to stop; the values before it are written
    };
    TOutcome Outcome = NotStarted;
    QString Error;
    QString UndoPath; // the automatic backup of the values before the restore, once written
    int Written = 0;
    QList<TMismatch> Mismatches; // written values the meter does not hold afterwards
};

// Saves the meter's current values to UndoPath, writes the chosen values, then reads every written
// value back. Each write goes into the service journal with the value it replaced, and the
// read-back as an entry of its own.
TRestoreResult Restore(TMyCommunication &link, const TRestoreRequest &request,
                       const TProgress &progress = {});

} // namespace BackupOperations
