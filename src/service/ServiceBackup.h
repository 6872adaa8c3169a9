#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

class QWidget;
class TMyCommunication;
class TNodes;
struct TFileChoice;
struct TMeterIdentity;
struct TServiceContext;
struct ToolProfile;
namespace BackupFile {
struct THeader;
}
namespace BackupOperations {
struct TRestoreResult;
}

// What the backup needs of the service window it works for.
class TBackupHost
{
public:
    virtual ~TBackupHost() = default;
    virtual QWidget &BackupWindow() = 0;
    // The meter the window serves.
    virtual const TMeterIdentity &Meter() const = 0;
    // The registers (numbered from 1) a backup of the meter holds, in file order.
    virtual QList<int> BackupRegisters() const = 0;
    // The user level is open, its password asked for where it is not; false when the user cancelled.
    virtual bool UserAccessOpen(TMyCommunication &link) = 0;
};

// The Korvel and Varnex way to the user level: the meter's user password register says whether it
// is open (a register that cannot be read does not stop a backup); if not, its password is asked.
bool UserRegisterOpen(QWidget &window, const TNodes &nodes, TMyCommunication &link);

// The backup buttons under the menu tree: save the meter's user parameters to a file, load a file
// into the meter, or compare a file with the meter and restore all or some of its values. Each
// needs the user level open; folders are remembered in the tool's INI.
class TServiceBackup
{
public:
    TServiceBackup(TBackupHost &host, const ToolProfile &profile, const TNodes &nodes);

    // Runs a button's handler unless another operation of the window talks to the meter; the tabs'
    // timers keep off the meter meanwhile.
    void Run(void (TServiceBackup::*handler)(TMyCommunication &), TServiceContext &context);

    void btnMenuBackSaveClick(TMyCommunication &link);
    void btnMenuBackLoadClick(TMyCommunication &link);
    void btnMenuBackCompareClick(TMyCommunication &link);

private:
    // The backup the user opens, checked against the meter's structure; nullopt when cancelled or
    // refused (the reason has been shown).
    struct TOpened
    {
        QString Path;
        QList<int32_t> Values;
    };
    std::optional<TOpened> OpenBackup();
    void Restore(TMyCommunication &link, const QList<int32_t> &values, const QList<bool> &chosen);
    void ReportRestore(const BackupOperations::TRestoreResult &result, int chosenCount);
    QString ProposedName() const;
    TFileChoice FileChoice(const QString &caption) const;
    QString ParameterName(int registerNumber) const;

    TBackupHost &m_host;
    QWidget &m_window;
    const ToolProfile &m_profile;
    const TNodes &m_nodes;
};
