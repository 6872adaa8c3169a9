/*
 * Saves the meter's registers to a backup file, compares such a file with the meter and writes its
 * values back. Run holds the window's exclusive scope around a button's handler, and the handler
 * asks the host for user access before it shows a file dialog or touches the meter's values.
 * Loading and comparing share OpenBackup and end in Restore, whose result goes to ReportRestore.
 * Values travel as plain lists without register numbers, so they must stay in the order of the
 * host's BackupRegisters. Failed reads and saves leave the handlers as exceptions, while a refused
 * file or a failed restore is shown in a dialog.
 */
#include "ServiceBackup.h"

#include "BackupCompareFrm.h"
#include "ServiceTab.h"
#include "editors/KorvelPassFrm.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/NodeClass.h"
#include "model/TranslationUnit.h"
#include "operations/AbortRetry.h"
#include "operations/BackupOperations.h"
#include "operations/Dialogs.h"
#include "operations/MeterChanges.h"
#include "operations/MeterIdentity.h"
#include "operations/RememberedFolder.h"
#include "session/ToolProfile.h"
#include "widgets/OperationGuard.h"
#include "widgets/WaitFrm.h"

#include <QDir>
#include <QProgressBar>

namespace {

const QString Section = QStringLiteral("BACKUP");
// Saving and opening remember their folders under separate keys, so using one does not move the
// other.
const QString SavePathKey = QStringLiteral("SavePath");
const QString OpenPathKey = QStringLiteral("OpenPath");
const QString Filter = QStringLiteral("*.dat|*.dat");
const QString UserPasswordKey = QStringLiteral("PASSWORD_USER");

QString UndoText(const QString &path)
{
    return FillIn(Translate(QStringLiteral("BCK_UNDO"),
                            QStringLiteral("The values the meter held before are saved in \"%s\".")),
                  {QDir::toNativeSeparators(path)});
}

// The folder of a chosen file, with a trailing separator, as the INI keeps it.
} // namespace

bool UserRegisterOpen(QWidget &window, const TNodes &nodes, TMyCommunication &link)
{
    const auto node = std::find_if(nodes.begin(), nodes.end(),
                                   [](const auto &candidate) { return candidate->Key1 == UserPasswordKey; });
    // A node list without the password entry is an error in the tool's data, so it throws instead
    // of counting as open or closed.
    if (node == nodes.end())
        throw EToolError(Translate(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Internal error")));
    // Address1 counts registers from 1 while the read takes one less, so a node with Address1 200
    // is read at 199. The password dialog gets the number unchanged.
    const int registerNumber = (*node)->Address1;
    int32_t access = 0;
    // The order of the two tests matters: after a failed read the access value is not looked at.
    // Of the values read, only 1 counts as open.
    if (!ReadWithRetry([&] { return link.ReadInteger(registerNumber - 1, access); }) || access == 1)
        return true;
    TformKorvelPassword dialog(&window,
                               Translate(QStringLiteral("USER_PSW"), QStringLiteral("User password")),
                               registerNumber, link);
    return dialog.exec() != TformKorvelPassword::mrCancel;
}

// The host, profile and nodes are kept as references and must outlive this object. The window is
// asked of the host once, here, so BackupWindow must already work at this point.
TServiceBackup::TServiceBackup(TBackupHost &host, const ToolProfile &profile, const TNodes &nodes)
    : m_host(host), m_window(host.BackupWindow()), m_profile(profile), m_nodes(nodes)
{
}

void TServiceBackup::Run(void (TServiceBackup::*handler)(TMyCommunication &), TServiceContext &context)
{
    // StartTabOperation gives nothing while Link is null, so the dereference below is reached only
    // with a link. The scope belongs to the if statement and therefore lasts until the handler has
    // returned or thrown.
    if (const auto running = StartTabOperation(context))
        (this->*handler)(*context.Link);
}

// For a profile named Abc and serial number 123 this gives AbcBackup123.dat.
QString TServiceBackup::ProposedName() const
{
    return m_profile.Name + QStringLiteral("Backup") + m_host.Meter().SerialNumberText() +
           QStringLiteral(".dat");
}

// The file dialog's options: the proposed name; the folder is the one last used.
TFileChoice TServiceBackup::FileChoice(const QString &caption) const
{
    TFileChoice choice;
    choice.Caption = caption;
    choice.FileName = ProposedName();
    choice.Filter = Filter;
    choice.DefaultSuffix = QStringLiteral("dat");
    return choice;
}

QString TServiceBackup::ParameterName(int registerNumber) const
{
    // A node of kind nk4Win covers up to four registers, so with addresses 10, 11, 12 and 13 a
    // search for 12 returns that node's text. Other kinds are matched by Address1 alone. The first
    // match wins, and a register without a node gives an empty string.
    for (const auto &node : m_nodes) {
        if (BackupFile::TakesPart(*node) &&
            (node->Address1 == registerNumber ||
             (node->Kind == nk4Win && (node->Address2 == registerNumber || node->Address3 == registerNumber ||
                                       node->Address4 == registerNumber))))
            return node->GetDisplayText();
    }
    return QString();
}

void TServiceBackup::btnMenuBackSaveClick(TMyCommunication &link)
{
    const TOperationScope operation(m_window);
    if (!m_host.UserAccessOpen(link))
        return;
    const TRememberedFolder folder(m_profile.Tool, Section, SavePathKey);
    const QString path =
        folder.SaveFile(FileChoice(Translate(QStringLiteral("SAVE_BCK_FILE"), QStringLiteral("Save backup to file"))));
    if (path.isEmpty())
        return;

    // Declared outside the block so that the wait scope has ended before an error is thrown.
    BackupOperations::TSaveResult result;
    {
        const TWaitScope wait(&m_window);
        result = BackupOperations::Save(link, m_host.BackupRegisters(), m_host.Meter().Header(), path,
                                        [&wait](int percent) { wait.Wait().Gauge()->setValue(percent); });
    }
    if (!result.Error.isEmpty())
        throw EToolError(result.Error);
    // A save can fail without an error text; Saved is then the only sign, so both have to be
    // checked, the more specific text first.
    if (!result.Saved)
        throw EReadingError(Translate(QStringLiteral("READ_ERROR"), QStringLiteral("Reading error")));
    // Reached only after a successful save, so a cancelled or failed one leaves the remembered
    // folder as it was.
    folder.Remember(path);
}

std::optional<TServiceBackup::TOpened> TServiceBackup::OpenBackup()
{
    const TRememberedFolder folder(m_profile.Tool, Section, OpenPathKey);
    const QString path =
        folder.OpenFile(FileChoice(Translate(QStringLiteral("LOAD_BCK_FILE"), QStringLiteral("Load backup from file"))));
    if (path.isEmpty())
        return std::nullopt;
    // The firmware text and the number of registers describe the connected meter, against which
    // the file is checked before any of its values are used.
    const BackupFile::TParsed parsed =
        BackupOperations::OpenFile(path, m_host.Meter().FirmwareText(), int(m_host.BackupRegisters().size()));
    if (!parsed.Error.isEmpty()) {
        Dialogs::Error(parsed.Error);
        return std::nullopt;
    }
    folder.Remember(path);
    return TOpened{path, parsed.Values};
}

void TServiceBackup::btnMenuBackLoadClick(TMyCommunication &link)
{
    const TOperationScope operation(m_window);
    if (!m_host.UserAccessOpen(link))
        return;
    // The empty list of choices stands for all values, not for none.
    if (const std::optional<TOpened> backup = OpenBackup())
        Restore(link, backup->Values, {});
}

void TServiceBackup::btnMenuBackCompareClick(TMyCommunication &link)
{
    const TOperationScope operation(m_window);
    if (!m_host.UserAccessOpen(link))
        return;
    const std::optional<TOpened> backup = OpenBackup();
    if (!backup)
        return;
    // The file is opened before the meter is read, so cancelling the dialog costs no reading. A
    // meter that could not be read gives no value here and ends the comparison.
    std::optional<QList<int32_t>> meter;
    {
        const TWaitScope wait(&m_window);
        meter = BackupOperations::ReadValues(
            link, m_host.BackupRegisters(), [&wait](int percent) { wait.Wait().Gauge()->setValue(percent); });
    }
    if (!meter)
        throw EReadingError(Translate(QStringLiteral("READ_ERROR"), QStringLiteral("Reading error")));
    TformBackupCompare compare(&m_window, QDir::toNativeSeparators(backup->Path),
                               CompareRows(m_nodes, *meter, backup->Values));
    // Any result but mrClose goes on to write. The full value list is passed with the choices
    // beside it, because the values are matched to registers by position.
    if (compare.exec() != TformBackupCompare::mrClose)
        Restore(link, backup->Values, compare.Chosen());
}

void TServiceBackup::Restore(TMyCommunication &link, const QList<int32_t> &values, const QList<bool> &chosen)
{
    BackupOperations::TRestoreRequest request;
    request.Registers = m_host.BackupRegisters();
    request.Values = values;
    request.Chosen = chosen;
    request.Meter = m_host.Meter().Header();
    // Registers, Values and Targets describe the same registers, so Targets is derived from the
    // very list put into the request.
    request.Targets = MeterChanges::RegisterTargets(m_nodes, m_host.Meter(), request.Registers);
    request.UndoPath =
        BackupOperations::AutomaticBackupPath(m_profile.Tool, m_host.Meter().SerialNumberText());
    BackupOperations::TRestoreResult result;
    {
        const TWaitScope wait(&m_window);
        result = BackupOperations::Restore(link, request,
                                           [&wait](int percent) { wait.Wait().Gauge()->setValue(percent); });
    }
    // The number of values meant to be written, for the message about a stopped restore: all of
    // them without choices, otherwise the flags set, so true, false, true gives 2.
    ReportRestore(result, chosen.isEmpty() ? int(values.size()) : int(chosen.count(true)));
}

void TServiceBackup::ReportRestore(const BackupOperations::TRestoreResult &result, int chosenCount)
{
    // NotStarted shows just the error, with no count and no undo file. Stopped tells how far the
    // writing came and names the undo file. Done still has to be checked for mismatches below.
    switch (result.Outcome) {
    case BackupOperations::TRestoreResult::NotStarted:
        Dialogs::Error(result.Error);
        return;
    case BackupOperations::TRestoreResult::Stopped:
        Dialogs::Error(Translate(QStringLiteral("WRITE_ERROR"), QStringLiteral("Write error")) +
                       QLatin1Char('\n') +
                       FillIn(Translate(QStringLiteral("BCK_STOPPED"),
                                        QStringLiteral("%d of %d values were written, the rest were not.")),
                              {QString::number(result.Written), QString::number(chosenCount)}) +
                       QLatin1Char('\n') + UndoText(result.UndoPath));
        return;
    case BackupOperations::TRestoreResult::Done:
        break;
    }
    if (result.Mismatches.isEmpty()) {
        Dialogs::Information(
            FillIn(Translate(QStringLiteral("BCK_RESTORED"),
                             QStringLiteral("%d values were written to the meter and read back.")),
                   {QString::number(result.Written)}) +
            QLatin1Char('\n') + UndoText(result.UndoPath));
        return;
    }
    QStringList lines;
    lines << Translate(QStringLiteral("BCK_MISMATCH"),
                       QStringLiteral("After writing, the meter holds other values than the backup:"));
    for (const BackupOperations::TMismatch &mismatch : result.Mismatches) {
        // Read is empty when the register could not be read back; it is listed with the error text
        // in place of a number.
        const QString read = mismatch.Read
                                 ? QString::number(*mismatch.Read)
                                 : Translate(QStringLiteral("READ_ERROR"), QStringLiteral("Reading error"));
        // The backup's value comes before the one read back: a parameter Abc in register 12 that
        // should be 5 but reads 7 gives "Abc (12): 5 / 7".
        lines << QStringLiteral("%1 (%2): %3 / %4")
                     .arg(ParameterName(mismatch.Register))
                     .arg(mismatch.Register)
                     .arg(mismatch.Wanted)
                     .arg(read);
    }
    lines << UndoText(result.UndoPath);
    Dialogs::Warning(lines.join(QLatin1Char('\n')));
}
