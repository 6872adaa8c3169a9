#pragma once

#include "HeadFrm.h"
#include "editors/EditorHost.h"
#include "model/MenuNodeClass.h"
#include "model/NodeClass.h"
#include "operations/ServiceJournal.h"
#include "service/MenuTreeView.h"
#include "service/ServiceBackup.h"
#include "service/ServiceTabs.h"
#include "session/ToolProfile.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QTreeWidgetItem;
class TLunorEditorDialect;
namespace Ui {
class TformMenu;
}

// The Lunor service window: the menu tree of the meter's parameters with the editor of the selected
// one, and the tabs for clock, real-time values, calibration and modem settings. The access levels
// unlocked by a password stay unlocked while the window is open; nothing is written to the
// password registers when it closes. Size and state are kept in section "Service" of "Lunor.ini".
class TformMenu : public TformHead, public TEditorHost, public TBackupHost
{
    Q_OBJECT
public:
    explicit TformMenu(const ToolProfile &profile, QWidget *parent = nullptr);
    // Saves the window state.
    ~TformMenu() override;

    // Connects and identifies (see TformHead), then loads the structure of the firmware. Raises the
    // identification's errors, and EUnsuportedFirmwareException without the structure file.
    void Setup(uint8_t protocol, const TConnectionSettings &settings);
    // The same on a link the caller made, which the window takes over.
    void Setup(std::unique_ptr<TMyCommunication> link, const TConnectionSettings &settings);

    // Loads "Menu<firmware>.dat" (once per window) and fills the tree, all expanded.
    void NactiMenu(int firmware);

    // Level 1..4 unlocked in this window.
    bool Authorized(int level) const { return m_authorized.at(size_t(level - 1)); }
    QWidget *CurrentEditor() const { return m_editors ? m_editors->Current() : nullptr; }

    QWidget *HostWindow() override { return this; }
    const ToolProfile &Profile() const override { return m_profile; }
    QPixmap Background() const override { return m_background; }
    void ExpandSelectedItem() override;
    void UnitNumberWritten(std::optional<int32_t> number) override { ShowUnitNumber(number); }
    // Unlocks the node's level, opens its folder with everything below and hides the frame.
    void PasswordAccepted(const TNode &node) override;
    const TEditorDialect &Dialect() const override;

    QWidget &BackupWindow() override { return *this; }
    const TMeterIdentity &Meter() const override { return TformHead::Meter(); }
    QList<int> BackupRegisters() const override;
    // The user level of this window, its password dialog shown when it is still closed.
    bool UserAccessOpen(TMyCommunication &link) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    void btnHistoryClick();
    void btnServiceReportClick();

    void afterIdentification();
    void ExpandAll(QTreeWidgetItem *item);

    void tvMenuChange();
    void tvMenuExpanded(QTreeWidgetItem *item);
    bool tvMenuExpanding(const QTreeWidgetItem *item) const;
    void pcMenuCurrentChanged(int index);
    void pcMenuChange(TServiceTabs::TTab &tab);
    static int RequiredLevel(TServiceTabKind kind);
    // Asks for the level's password; true when it was accepted (the level is open from then on).
    bool Authorize(int level);

    std::unique_ptr<Ui::TformMenu> ui;
    const ToolProfile m_profile;
    std::unique_ptr<TServiceTabs> m_tabs;
    TNodes m_nodes;
    TMenuNodes m_menuNodes;
    bool m_structureLoaded = false;
    // Levels 1..4 at indexes 0..3; never locked again while the window is open.
    std::array<bool, 4> m_authorized{};
    std::unique_ptr<TLunorEditorDialect> m_dialect;
    QPixmap m_background;
    // Last, so the frame goes before the controls it sits on.
    // Every change of the session goes into the meter's journal.
    std::unique_ptr<TServiceJournal> m_journal;
    std::optional<TJournalScope> m_journalScope;
    std::unique_ptr<TEditorArea> m_editors;
    TServiceBackup m_backup{*this, m_profile, m_nodes};
};

// The level (1..4) whose name the text is, 0 for any other text.
int AccessLevelNamed(const QString &text);

// The Lunor profile's factory of the service window: creates it, connects, identifies, loads.
TLinkOwningWindowFactory MenuWindowFactory(const ToolProfile &profile);
