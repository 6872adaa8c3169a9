#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

class IniFile;
class TformKorvelHead;
class TMyCommunication;
class TNodes;
struct TFileChoice;
struct ToolProfile;
namespace BackupOperations {
struct TRestoreResult;
}

// The backup buttons under the menu tree: save the meter's user parameters to a file, load a file
// into the meter, or compare a file with the meter and restore all or some of its values. Each
// needs the user level open in the meter; folders are remembered in the tool's INI.
class TKorvelBackup
{
public:
    TKorvelBackup(TformKorvelHead &window, const ToolProfile &profile, const TNodes &nodes);

    void btnMenuBackSaveClick(TMyCommunication &link);
    void btnMenuBackLoadClick(TMyCommunication &link);
    void btnMenuBackCompareClick(TMyCommunication &link);

private:
    bool UserAccessOpen(TMyCommunication &link);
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
    TFileChoice FileChoice(const IniFile &ini, const QString &folderKey, const QString &caption) const;
    QString UndoPath() const;
    QString ParameterName(int registerNumber) const;

    TformKorvelHead &m_window;
    const ToolProfile &m_profile;
    const TNodes &m_nodes;
};
