/*
 * Runs the meter's service window, a parameter tree with an editor beside it and a set of tabs.
 * The constructor builds the controls; Setup then identifies the meter, and only afterwards come
 * the journal, the dialect and the menu structure, because they depend on the protocol and
 * firmware found. Tree folders and tabs share one set of unlocked levels, m_authorized, so a
 * password accepted in either place counts in both. Tree selection, the password dialog and the
 * Modbus logout each hold a TOperationScope while they work.
 */
#include "MenuFrm.h"

#include "ui_MenuFrm.h"

#include "LunorEditorDialect.h"
#include "LunorOnlineTab.h"
#include "editors/EditorFactory.h"
#include "editors/PassForm.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/Places.h"
#include "operations/ConnectDevice.h"
#include "operations/MeterPassword.h"
#include "operations/Repaint.h"
#include "service/HistoryFrm.h"
#include "service/MenuTreeView.h"
#include "service/ServiceReportFrm.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OperationGuard.h"
#include "widgets/WaitFrm.h"
#include "widgets/WindowState.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

namespace {
const QString StateSection = QStringLiteral("Service");
constexpr int EditorAreaWidth = 340;
// The passwords of the Lunor meters have four characters.
constexpr int PasswordLength = 4;
} // namespace

// Compares the text exactly with the captions of PasswordLevels, so the order of that list defines
// the level numbers: a match at index 2 gives level 3. Callers must test for 0 before using the
// result as a level, because Authorized(0) would index m_authorized out of range and throw.
int AccessLevelNamed(const QString &text)
{
    const auto &levels = PasswordLevels();
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].Caption == text)
            return int(i) + 1;
    }
    return 0;
}

TformMenu::TformMenu(const ToolProfile &profile, QWidget *parent)
    : TformHead(profile.Tool, parent), ui(std::make_unique<Ui::TformMenu>()), m_profile(profile)
{
    auto *content = new QWidget(ClientArea());
    ui->setupUi(content);
    // Takes references to controls that setupUi creates, so it has to come after that call.
    m_editors = std::make_unique<TEditorArea>(*ui->tvMenu, *ui->pnlEditor, *ui->layoutEditor);
    content->setObjectName(QStringLiteral("pnlTabs"));
    ClientArea()->layout()->addWidget(content);
    setObjectName(QStringLiteral("TformMenu"));
    setWindowTitle(QStringLiteral("LUNOR"));

    m_tabs = std::make_unique<TServiceTabs>(*this, m_profile, *ui->pcMenu);
    // Texts stay as the forms have them: this window is English only.
    const std::pair<TServiceTabKind, QWidget *> pages[] = {
        {TServiceTabKind::Time, ui->tsTime},
        {TServiceTabKind::Date, ui->tsDate},
        {TServiceTabKind::Calibration, ui->tsCalibration},
        {TServiceTabKind::Gprs, ui->tsGPRS},
    };
    for (const auto &[kind, page] : pages)
        m_tabs->Add(kind, *page);
    m_tabs->Add(TServiceTabKind::Online, *ui->tsOnline,
                std::make_unique<TLunorOnlineTab>(*ui->tsOnline, m_tabs->Context));
    // Runs before the signals are connected, so selecting the edit tab there does not reach
    // pcMenuCurrentChanged.
    FormCreate();

    connect(ui->tvMenu, &QTreeWidget::itemSelectionChanged, this, Guarded([this] { tvMenuChange(); }));
    connect(ui->tvMenu, &QTreeWidget::itemExpanded, this,
            Guarded([this](QTreeWidgetItem *item) { tvMenuExpanded(item); }));
    connect(ui->pcMenu, &QTabWidget::currentChanged, this,
            Guarded([this](int index) { pcMenuCurrentChanged(index); }));
    connect(ui->btnMenuBackSave, &QPushButton::clicked, this,
            Guarded([this] { m_backup.Run(&TServiceBackup::btnMenuBackSaveClick, m_tabs->Context); }));
    connect(ui->btnMenuBackLoad, &QPushButton::clicked, this,
            Guarded([this] { m_backup.Run(&TServiceBackup::btnMenuBackLoadClick, m_tabs->Context); }));
    connect(ui->btnHistory, &QPushButton::clicked, this, Guarded([this] { btnHistoryClick(); }));
    connect(ui->btnServiceReport, &QPushButton::clicked, this, Guarded([this] { btnServiceReportClick(); }));
}

TformMenu::~TformMenu()
{
    SaveWindowState(*this, Places::ToolIni(m_tool), StateSection);
}

void TformMenu::FormCreate()
{
    ui->pcMenu->setCurrentWidget(ui->tsEdit);
    // The pictures behind the editors and the tabs.
    m_background = QPixmap(Places::ProgramFile(QStringLiteral("Background.jpg")));
    if (!m_background.isNull()) {
        ui->imgPozadi->setPixmap(m_background);
        m_tabs->ShowBackground(m_background);
    }
    // The firmware and protocol are unknown until the meter is identified, so the tab and the
    // buttons start hidden; afterIdentification shows those that apply.
    ui->pcMenu->setTabVisible(ui->pcMenu->indexOf(ui->tsGPRS), false);
    ui->btnMenuBackLoad->hide();
    ui->btnMenuBackSave->hide();
    ui->btnHistory->hide();
    ui->btnServiceReport->hide();
    ui->pnlEditor->setMinimumWidth(EditorAreaWidth);
    // Extra width goes to the first pane, while the second keeps its size.
    ui->splMenu->setStretchFactor(0, 1);
    ui->splMenu->setStretchFactor(1, 0);
    LoadWindowState(*this, Places::ToolIni(m_tool), StateSection, WindowDefaults);
}

void TformMenu::Setup(uint8_t protocol, const TConnectionSettings &settings)
{
    ConnectAndIdentify(protocol, settings);
    afterIdentification();
}

void TformMenu::Setup(std::unique_ptr<TMyCommunication> link, const TConnectionSettings &settings)
{
    ConnectAndIdentify(std::move(link), settings);
    afterIdentification();
}

// Both Setup overloads end here, once link, address map and firmware are known. The dialect is
// made before the tree is enabled, since tvMenuChange shows no editor without it. An exception
// from NactiMenu leaves through Setup before the tabs and the tree are enabled.
void TformMenu::afterIdentification()
{
    m_journal = std::make_unique<TServiceJournal>(Meter(), ConnectionText(Link()));
    // The scope holds a pointer to the journal; it is declared after the journal in the class and
    // so is destroyed before it.
    m_journalScope.emplace(m_journal.get());
    ui->btnHistory->show();
    ui->btnServiceReport->show();
    m_dialect = std::make_unique<TLunorEditorDialect>(AddressMap(), Protocol());
    m_tabs->Identified(Link(), Meter());
    NactiMenu(FirmwareVersion());
    ui->pcMenu->setEnabled(true);
    ui->tvMenu->setEnabled(true);
    const std::optional<int> gprs = m_profile.Meter.GprsFirmware;
    // A profile without a GPRS firmware limit keeps the tab hidden. With a limit of 20, firmware
    // 19 hides it and 20 shows it.
    ui->pcMenu->setTabVisible(ui->pcMenu->indexOf(ui->tsGPRS), gprs && FirmwareVersion() >= *gprs);
    switch (Protocol()) {
    case pkLunorSerial:
        // The tree takes the whole tab.
        ui->btnMenuBackLoad->hide();
        ui->btnMenuBackSave->hide();
        break;
    case pkModbusRtu:
    case pkModbusTcp:
    case pkDemo:
        ui->btnMenuBackLoad->show();
        ui->btnMenuBackSave->show();
        break;
    default:
        throw EToolError(QStringLiteral("Unknown communications protokol"));
    }
}

void TformMenu::btnHistoryClick()
{
    TformHistory history(this, *m_journal);
    history.exec();
}

void TformMenu::btnServiceReportClick()
{
    // The folders the tree opens: those of the levels authorized in this window.
    const auto levelOpen = [this](const TNode &folder) {
        // The same rule as tvMenuExpanding, applied to the node's name: a folder that is not named
        // after a level is open to everyone.
        const int level = AccessLevelNamed(folder.Name);
        return level == 0 || Authorized(level);
    };
    TformServiceReport report(*this, {Link(), Meter(), m_nodes, *m_journal, levelOpen, false});
    report.exec();
}

// Loads m_nodes from the file, derives m_menuNodes from it and fills the tree from those. Tree
// items lead back to these nodes when one is selected, so the structure is loaded once; later
// calls return at once, whatever firmware they pass.
void TformMenu::NactiMenu(int firmware)
{
    if (m_structureLoaded)
        return;
    const TWaitScope scope(this, QStringLiteral("Loading program structure..."), TWaitPlacement::OnScreen);
    const auto step = [&scope](int gauge) {
        scope.Wait().Gauge()->setValue(gauge);
        RepaintWithoutInput();
    };
    // Firmware 12, for example, needs Menu12.dat; a missing file is reported as unsupported
    // firmware before any loading starts.
    const QString file = Places::ProgramFile(QStringLiteral("Menu%1.dat").arg(firmware));
    if (!QFileInfo(file).isFile())
        throw EUnsuportedFirmwareException(QStringLiteral("Unsupported firmware"));
    m_nodes.LoadFromFile(file);
    step(70);
    BuildMenu(m_menuNodes, m_nodes, TDisplayTextRule::NameOnly);
    step(80);
    FillTreeView(m_menuNodes, *ui->tvMenu);
    step(90);
    for (int i = 0; i < ui->tvMenu->topLevelItemCount(); ++i)
        ExpandAll(ui->tvMenu->topLevelItem(i));
    step(100);
    // Set last, so a load that throws is not taken for a finished one.
    m_structureLoaded = true;
}

// Expands every folder; a level's folder stays closed until its level is unlocked, its sub-folders
// are expanded already so they show open once it opens.
void TformMenu::ExpandAll(QTreeWidgetItem *item)
{
    if (item->childCount() == 0)
        return;
    // This emits itemExpanded, and tvMenuExpanded closes a locked folder again at once. The loop
    // below still runs for its children.
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        ExpandAll(item->child(i));
}

const TEditorDialect &TformMenu::Dialect() const
{
    Q_ASSERT(m_dialect);
    return *m_dialect;
}

void TformMenu::ExpandSelectedItem()
{
    const QList<QTreeWidgetItem *> selected = ui->tvMenu->selectedItems();
    if (!selected.isEmpty())
        ExpandAll(selected.first());
}

void TformMenu::PasswordAccepted(const TNode &node)
{
    // The level is marked before the tree is expanded: expanding triggers tvMenuExpanded, which
    // would collapse the folder again if Authorized still returned false.
    if (const int level = AccessLevelNamed(node.Name))
        m_authorized.at(size_t(level - 1)) = true;
    ExpandSelectedItem();
    if (QWidget *editor = m_editors->Current())
        editor->hide();
}

void TformMenu::tvMenuChange()
{
    if (!m_editors->Choose(*this))
        return;
    const TMenuNode *item = m_editors->ChosenNode();
    const TOperationScope operation(*this);
    // No other item can be picked while the editor is being created. The guard below enables the
    // tree on every way out, exceptions included, and gives back the focus that a disabled widget
    // loses.
    ui->tvMenu->setEnabled(false);
    const auto restore = qScopeGuard([this] {
        ui->tvMenu->setEnabled(true);
        ui->tvMenu->setFocus();
    });
    // Comes before the test below, so choosing an item without a node also removes the previous
    // editor.
    m_editors->Clear();
    if (!item || !item->Node || !m_dialect)
        return;
    const TNode &node = *item->Node;
    // An unlocked level's password is not asked again.
    if (node.Kind == nkPasw) {
        // A password node not named after a level gives 0 and still gets its editor.
        const int level = AccessLevelNamed(node.Name);
        if (level && Authorized(level))
            return;
    }
    // The window owns the nodes; the tree only hands them out read-only.
    std::unique_ptr<QWidget> frame = CreateLunorEditorFrame(*this, const_cast<TNode &>(node), Link());
    if (frame)
        m_editors->Show(std::move(frame));
}

// Qt offers no veto before an item expands, so a level's folder is collapsed again while locked.
void TformMenu::tvMenuExpanded(QTreeWidgetItem *item)
{
    // Collapsing does not emit itemExpanded, so the handler does not trigger itself.
    if (!tvMenuExpanding(item))
        item->setExpanded(false);
}

// Works on the displayed text, which NactiMenu builds with the NameOnly rule. Any text other than
// a level's exact name counts as unrestricted, so a change of the display rule would also affect
// this lock.
bool TformMenu::tvMenuExpanding(const QTreeWidgetItem *item) const
{
    const int level = AccessLevelNamed(item->text(0));
    return level == 0 || Authorized(level);
}

void TformMenu::pcMenuCurrentChanged(int index)
{
    if (TServiceTabs::TTab *tab = m_tabs->Changed(index))
        pcMenuChange(*tab);
}

int TformMenu::RequiredLevel(TServiceTabKind kind)
{
    switch (kind) {
    case TServiceTabKind::Time:
    case TServiceTabKind::Date:
    case TServiceTabKind::Gprs:
        return alUser;
    case TServiceTabKind::Calibration:
        return alFactory;
    default:
        break;
    }
    // Tabs not listed above, such as Online, need no password.
    return 0;
}

// Prepares the tab, then enters it if its level is open. Otherwise it asks for the password and,
// once accepted, calls itself again; that second pass finds the level authorized, so the recursion
// ends there. A refused password goes back to the previous tab. Without a link, before
// identification, nothing happens.
void TformMenu::pcMenuChange(TServiceTabs::TTab &tab)
{
    if (!m_tabs->Context.Link)
        return;
    tab.Unit->Prepare();
    const int level = RequiredLevel(tab.Kind);
    if (level == 0 || Authorized(level)) {
        // The GPRS settings are read when the user asks for them.
        if (tab.Kind != TServiceTabKind::Gprs)
            tab.Unit->Enter();
        return;
    }
    if (Authorize(level))
        pcMenuChange(tab);
    else
        m_tabs->ReturnToPrevious();
}

// The level must be 1 to 4; level 3 sets index 2 of m_authorized. Only an accepted dialog changes
// the flag, so cancelling leaves the level as it was.
bool TformMenu::Authorize(int level)
{
    const TOperationScope operation(*this);
    TformPassword dialog(this, Protocol(), AddressMap(), Link(), level, false, PasswordLength);
    CenterOnScreen(&dialog);
    if (dialog.exec() != TformPassword::mrOk)
        return false;
    m_authorized.at(size_t(level - 1)) = true;
    return true;
}

QList<int> TformMenu::BackupRegisters() const
{
    return BackupFile::SavedRegistersByKey(m_nodes, AddressMap(), Protocol());
}

bool TformMenu::UserAccessOpen(TMyCommunication &)
{
    // The dialog appears only if the user level is still closed. It uses the window's own link,
    // not the argument.
    return Authorized(alUser) || Authorize(alUser);
}

void TformMenu::closeEvent(QCloseEvent *event)
{
    // A close asked for during an operation reaches here after it (TOperationGuard).
    RunGuarded([this] { FormClose(); });
    // The window closes even when FormClose failed and its error was reported.
    event->accept();
}

// No tab keeps the meter streaming or polling once the window goes. Over Modbus a password opens its
// level on the meter, so every level is closed again, as the other tools' service windows do; Lunor's
// own protocol opens nothing on the meter.
void TformMenu::FormClose()
{
    // The tabs stop first, so none is still streaming when the levels are closed over the same
    // link.
    m_tabs->Closing();
    if (Protocol() == pkModbusRtu || Protocol() == pkModbusTcp) {
        const TOperationScope operation(*this);
        CloseLevels(Link(), AddressMap(), Protocol(), m_profile.Meter.LogoutStopsAtFailure);
    }
}

// The lambda copies the profile, so it can be called after the caller's reference has gone. If
// Setup throws, the unique_ptr destroys the half-prepared window and the error reaches the caller.
TLinkOwningWindowFactory MenuWindowFactory(const ToolProfile &profile)
{
    return [profile](const TConnectionSettings &settings) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<TformMenu>(profile);
        window->Setup(settings.Protocol, settings);
        return window;
    };
}
