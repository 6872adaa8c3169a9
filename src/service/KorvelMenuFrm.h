#pragma once

#include "KorvelHeadFrm.h"
#include "MenuTreeView.h"
#include "ServiceBackup.h"
#include "ServiceTabs.h"
#include "editors/EditorHost.h"
#include "model/MenuNodeClass.h"
#include "model/NodeClass.h"
#include "operations/ServiceJournal.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTreeWidgetItem;
namespace Ui {
class TformKorvelMenu;
}

// The main window of a service session in Korvel and Varnex: the menu tree of the meter's
// parameters with the editor of the selected one, and the tabs for clock, real-time values,
// calibration, modem settings and firmware update, each behind its access level.
class TformKorvelMenu : public TformKorvelHead, public TEditorHost, public TBackupHost
{
    Q_OBJECT
public:
    using TEditorFrameFactory =
        std::function<std::unique_ptr<QWidget>(TEditorHost &, TNode &, TMyCommunication &)>;

    explicit TformKorvelMenu(const ToolProfile &profile, QWidget *parent = nullptr);
    // Saves the window state.
    ~TformKorvelMenu() override;

    // Identifies the meter on the borrowed link and loads its menu. Raises EToolError with the
    // text to show; the session then ends.
    void Setup(TMyCommunication &link, int firmware, uint8_t protocol);

    // The frames by node kind; CreateEditorFrame unless replaced.
    void SetEditorFactory(TEditorFrameFactory factory) { m_editorFactory = std::move(factory); }
    QWidget *CurrentEditor() const { return m_editors ? m_editors->Current() : nullptr; }

    QWidget *HostWindow() override { return this; }
    const ToolProfile &Profile() const override { return m_profile; }
    QPixmap Background() const override { return m_background; }
    void ExpandSelectedItem() override;
    void UnitNumberWritten(std::optional<int32_t> number) override { ShowUnitNumber(number); }

    QWidget &BackupWindow() override { return *this; }
    const TMeterIdentity &Meter() const override { return TformKorvelHead::Meter(); }
    QList<int> BackupRegisters() const override;
    bool UserAccessOpen(TMyCommunication &link) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void customEvent(QEvent *event) override;

private:

    void FormCreate();
    void TranslateCaptions();
    void LoadErrorCodes();
    void LoadBackground();
    void ShowTabsForFirmware();
    void LoadMenu();
    void ExpandAll(QTreeWidgetItem *item);

    void tvMenuChange();
    void tvMenuExpanded(QTreeWidgetItem *item);
    bool MayExpand(const QTreeWidgetItem *item);
    void pcMenuCurrentChanged(int index);
    void pcMenuChange(TServiceTabs::TTab &tab);
    int RequiredLevel(TServiceTabKind kind) const;

    void btnHistoryClick();
    void btnServiceReportClick();
    void FormClose();
    void Logout();

    std::unique_ptr<Ui::TformKorvelMenu> ui;
    std::unique_ptr<TServiceTabs> m_tabs;
    TNodes m_nodes;
    TMenuNodes m_menuNodes;
    TServiceBackup m_backup{*this, m_profile, m_nodes};
    QPixmap m_background;
    TEditorFrameFactory m_editorFactory;
    // Levels alUser .. alAuthorize opened in this window; the last is never set.
    std::array<bool, 4> m_accessGranted{};
    bool m_skipLogout = false;
    // Every change of the session goes into the meter's journal.
    std::unique_ptr<TServiceJournal> m_journal;
    std::optional<TJournalScope> m_journalScope;
    // Last, so the frame goes before the controls it sits on.
    std::unique_ptr<TEditorArea> m_editors;
};

// The profile's factory of the service window: creates the window and runs its Setup.
TMainWindowFactory ServiceWindowFactory(const ToolProfile &profile);
