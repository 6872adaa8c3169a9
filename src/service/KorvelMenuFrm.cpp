/*
 * Runs the service window of a connected meter: the parameter tree with its editors, the service
 * tabs, backup, history and report. The constructor builds everything that needs no meter; Setup()
 * then identifies the meter, opens its journal, hands the link to the tabs and loads the menu for
 * its firmware, in that order. Work with the meter started from the tree, a password prompt or
 * logout is wrapped in a TOperationScope. Password folders follow a register in the meter, while
 * protected tabs follow the levels granted in this window. Closing stops the tabs and normally
 * closes the meter's access levels again.
 */
#include "KorvelMenuFrm.h"

#include "ui_KorvelMenuFrm.h"

#include "HistoryFrm.h"
#include "MenuTreeView.h"
#include "ServiceReportFrm.h"
#include "editors/EditorFactory.h"
#include "editors/PassForm.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/Places.h"
#include "model/TextDecoding.h"
#include "model/TranslationUnit.h"
#include "operations/AbortRetry.h"
#include "operations/ConnectDevice.h"
#include "operations/Dialogs.h"
#include "operations/Repaint.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OperationGuard.h"
#include "widgets/WaitFrm.h"
#include "widgets/WindowState.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTextStream>
#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace {
// Used for both saving and loading the window state; with different names the saved state would
// not be found again.
const QString StateSection = QStringLiteral("Service");
const QString DemoSuffix = QStringLiteral(" (DEMO)");
constexpr int EditorAreaWidth = 340;

// The class name of an error as the error-code message shows it.
QString ErrorClassName(const std::exception &error)
{
    // For a reference to a polymorphic class typeid gives the type of the actual object, so an
    // error derived from EToolError is shown under its own name.
    const char *name = typeid(error).name();
#if defined(__GNUG__)
    int status = 0;
    // The demangled name is allocated with malloc and belongs to the caller, hence the free below.
    // On failure the pointer is null, which free accepts, and the raw name is used.
    char *demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 ? demangled : name);
    std::free(demangled);
    return result;
#else
    return QString::fromLatin1(name);
#endif
}

QStringList ReadTextLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EToolError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    // The whole file is decoded before it is split, so the stream works on text and readLine only
    // has to remove the line ends.
    QString text = TextDecoding::Decode(file.readAll());
    QTextStream stream(&text);
    QStringList lines;
    while (!stream.atEnd())
        lines << stream.readLine();
    return lines;
}

void TranslateText(QAbstractButton *button, const char *key)
{
    // The present caption is the fallback text for a key without a translation.
    button->setText(Translate(QLatin1String(key), button->text()));
}
} // namespace

TformKorvelMenu::TformKorvelMenu(const ToolProfile &profile, QWidget *parent)
    : TformKorvelHead(profile, parent), ui(std::make_unique<Ui::TformKorvelMenu>()),
      m_editorFactory(CreateEditorFrame)
{
    // The base class has already built its own form; this one goes into a separate widget inside
    // the client area.
    auto *content = new QWidget(ClientArea());
    ui->setupUi(content);
    // Takes references to widgets that setupUi has just created, so it cannot be built earlier.
    m_editors = std::make_unique<TEditorArea>(*ui->tvMenu, *ui->pnlEditor, *ui->layoutEditor);
    content->setObjectName(QStringLiteral("pnlTabs"));
    ClientArea()->layout()->addWidget(content);
    setObjectName(QStringLiteral("TformKorvelMenu"));
    setWindowTitle(m_profile.ServiceCaption);

    // Has to exist before FormCreate(), which fills its context with the error labels and
    // translates the captions of its tabs.
    m_tabs = std::make_unique<TServiceTabs>(*this, m_profile, *ui->pcMenu);
    const std::pair<TServiceTabKind, QWidget *> pages[] = {
        {TServiceTabKind::Time, ui->tsTime},
        {TServiceTabKind::Date, ui->tsDate},
        {TServiceTabKind::Online, ui->tsOnline},
        {TServiceTabKind::Calibration, ui->tsCalibration},
        {TServiceTabKind::Gprs, ui->tsGPRS},
        {TServiceTabKind::Gsm, ui->tsGSM},
        {TServiceTabKind::UpdateFirmware, ui->tsUpdateFirmware},
    };
    // A tab added after FormCreate() would miss the translation and the background given to the
    // tabs there.
    for (const auto &[kind, page] : pages)
        m_tabs->Add(kind, *page);

    // Runs before the signals are connected, so choosing the first page in it does not start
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
    connect(ui->btnMenuBackCompare, &QPushButton::clicked, this,
            Guarded([this] { m_backup.Run(&TServiceBackup::btnMenuBackCompareClick, m_tabs->Context); }));
    connect(ui->btnHistory, &QPushButton::clicked, this, Guarded([this] { btnHistoryClick(); }));
    connect(ui->btnServiceReport, &QPushButton::clicked, this, Guarded([this] { btnServiceReportClick(); }));
}

TformKorvelMenu::~TformKorvelMenu()
{
    // The form's widgets still exist here, since members are destroyed only after the destructor
    // body.
    SaveWindowState(*this, Places::ToolIni(m_profile.Tool), StateSection);
}

void TformKorvelMenu::FormCreate()
{
    TranslateCaptions();
    for (int i = 1; i <= 32; ++i) {
        // Label i lands at ErrorLabels index i - 1. With an ErrorLabelCount of 24, labels 1 to 24
        // are collected and 25 to 32 hidden; a count above 32 adds nothing.
        auto *label = ui->pnlErrorFlags->findChild<QLabel *>(QStringLiteral("lblRealTimeError%1").arg(i));
        if (i <= m_profile.ErrorLabelCount)
            m_tabs->Context.ErrorLabels << label;
        else
            label->hide();
    }
    // Needs ErrorLabels filled by the loop above, as the texts are assigned by position.
    LoadErrorCodes();
    ui->pcMenu->setCurrentWidget(ui->tsEdit);
    LoadBackground();
    ui->pcMenu->setTabVisible(ui->pcMenu->indexOf(ui->tsUpdateFirmware), m_profile.UpdateFirmwareTab);
    // Both modem tabs stay hidden until ShowTabsForFirmware() knows the firmware version.
    ui->pcMenu->setTabVisible(ui->pcMenu->indexOf(ui->tsGPRS), false);
    ui->pcMenu->setTabVisible(ui->pcMenu->indexOf(ui->tsGSM), false);
    // These buttons need a meter, so they stay hidden until Setup() shows them.
    ui->btnMenuBackLoad->hide();
    ui->btnMenuBackSave->hide();
    ui->btnMenuBackCompare->hide();
    ui->btnHistory->hide();
    ui->btnServiceReport->hide();
    // The editor area keeps its place beside the tree, wide enough for the numeric editor's digits
    // and buttons, whether a folder or a parameter is selected; the tree takes what is left.
    ui->pnlEditor->setMinimumWidth(EditorAreaWidth);
    ui->splMenu->setStretchFactor(0, 1);
    ui->splMenu->setStretchFactor(1, 0);
    LoadWindowState(*this, Places::ToolIni(m_profile.Tool), StateSection);
}

void TformKorvelMenu::TranslateCaptions()
{
    const std::pair<QWidget *, const char *> tabs[] = {
        {ui->tsEdit, "MENU"},        {ui->tsTime, "TIME"},         {ui->tsDate, "DATE"},
        {ui->tsOnline, "REAL_TIME"}, {ui->tsCalibration, "CALIB"}, {ui->tsUpdateFirmware, "FW_UPDATE"},
        {ui->tsGPRS, "GPRS"},        {ui->tsGSM, "GSM_SMS"},
    };
    for (const auto &[page, key] : tabs) {
        // The index is looked up from the page, so the order of this table need not follow the
        // order of the tabs.
        const int index = ui->pcMenu->indexOf(page);
        ui->pcMenu->setTabText(index, Translate(QLatin1String(key), ui->pcMenu->tabText(index)));
    }
    TranslateText(ui->btnMenuBackLoad, "LOAD_BCK_FILE");
    TranslateText(ui->btnMenuBackSave, "SAVE_BCK_FILE");
    TranslateText(ui->btnMenuBackCompare, "BCK_COMPARE");
    for (const TServiceTabs::TTab &tab : m_tabs->All())
        tab.Unit->TranslateCaptions();
}

// Line k of the file is the text of error flag k - 1; missing lines keep the design captions.
void TformKorvelMenu::LoadErrorCodes()
{
    const QString base = m_profile.ErrorFileBase;
    QString path = Places::ProgramFile(base + QStringLiteral(".dat"));
    // With the base name "Errors" and the language section "Czech", Errors_Czech.dat is taken if
    // it exists, otherwise Errors.dat.
    if (m_profile.ErrorFilePerLanguage) {
        const QString language = Places::ProgramFile(
            base + QLatin1Char('_') + TranslationUnit::LanguageSection() + QStringLiteral(".dat"));
        if (QFileInfo::exists(language))
            path = language;
    }
    try {
        const QStringList lines = ReadTextLines(path);
        // Stops at the shorter of the two lists: 3 lines for 24 labels change the first three, and
        // surplus lines are ignored.
        for (int i = 0; i < lines.size() && i < m_tabs->Context.ErrorLabels.size(); ++i)
            m_tabs->Context.ErrorLabels.at(i)->setText(lines.at(i));
    } catch (const EToolError &error) {
        // A file that cannot be opened is reported and the window goes on with the captions it
        // has.
        Dialogs::Error(QStringLiteral("Loading ErrorCodes from file \"%1\" failed!\n%2 [%3]")
                           .arg(path, error.Message(), ErrorClassName(error)));
    }
}

void TformKorvelMenu::LoadBackground()
{
    m_background = QPixmap(Places::ProgramFile(QStringLiteral("Background.jpg")));
    if (m_background.isNull())
        return;
    ui->imgPozadi->setPixmap(m_background);
    m_tabs->ShowBackground(m_background);
}

void TformKorvelMenu::Setup(TMyCommunication &link, int firmware, uint8_t protocol)
{
    // Comes first because the journal, the choice of tabs and the menu file all depend on the
    // identity it stores.
    Identify(link, firmware, protocol);
    m_journal = std::make_unique<TServiceJournal>(Meter(), ConnectionText(link));
    // The scope receives a plain pointer while m_journal keeps the ownership, so the journal has
    // to live as long as the scope.
    m_journalScope.emplace(m_journal.get());
    ui->btnHistory->show();
    ui->btnServiceReport->show();
    if (link.ProtocolKind == pkDemo) {
        setWindowTitle(windowTitle() + DemoSuffix);
        ShowDemoLabel();
    }
    ShowTabsForFirmware();
    // Must precede LoadMenu(): expanding the tree there asks MayExpand() about password folders,
    // and without a link in the tabs' context it keeps them all closed.
    m_tabs->Identified(link, Meter());
    LoadMenu();
    // Reached only when the menu was loaded; an exception from LoadMenu() leaves Setup() before
    // this line.
    ui->pcMenu->setEnabled(true);
    ui->tvMenu->setEnabled(true);
    // Thrown after the tree has been loaded but before the backup buttons are shown, so they stay
    // hidden for this protocol.
    if (link.ProtocolKind == pkLunorSerial)
        throw EToolError(Translate(QStringLiteral("UNSUPPORTED_COM_PROTOCOL"),
                                   QStringLiteral("Unsuported communications protokol")));
    ui->btnMenuBackSave->show();
    ui->btnMenuBackLoad->show();
    ui->btnMenuBackCompare->show();
}

void TformKorvelMenu::btnHistoryClick()
{
    // m_journal is set by then, because the button appears only once Setup() has created it.
    TformHistory history(this, *m_journal);
    history.exec();
}

void TformKorvelMenu::btnServiceReportClick()
{
    TMyCommunication &link = *m_tabs->Context.Link;
    // A password folder is open while its register reads 1, as the tree asks.
    const auto levelOpen = [&link](const TNode &folder) {
        int32_t open = 0;
        // Address1 counts from 1 and the read from 0, so an Address1 of 1001 reads register 1000.
        // A failed read counts as a closed level here, without the retry and the error of
        // MayExpand().
        return link.ReadInteger(folder.Address1 - 1, open) && open == 1;
    };
    TformServiceReport report(*this, {link, Meter(), m_nodes, *m_journal, levelOpen, true});
    report.exec();
}

void TformKorvelMenu::ShowTabsForFirmware()
{
    const auto shown = [this](const std::optional<int> &fromFirmware) {
        // A profile that names no firmware hides the tab. With a limit of 210, version 209 hides
        // it and 210 shows it.
        return fromFirmware && FirmwareVersion() >= *fromFirmware;
    };
    ui->pcMenu->setTabVisible(ui->pcMenu->indexOf(ui->tsGPRS), shown(m_profile.Meter.GprsFirmware));
    ui->pcMenu->setTabVisible(ui->pcMenu->indexOf(ui->tsGSM), shown(m_profile.Meter.GsmFirmware));
}

void TformKorvelMenu::LoadMenu()
{
    const TWaitScope scope(
        this, Translate(QStringLiteral("LOAD_PROG_STRUCT"), QStringLiteral("Loading program structure...")));
    // Paints the progress without handling input, so the user cannot act on a half-loaded window.
    const auto step = [&scope](int gauge) {
        scope.Wait().Gauge()->setValue(gauge);
        RepaintWithoutInput();
    };
    // The file is chosen by the exact version: firmware 118 needs Menu118.dat, and there is no
    // fallback to a neighbouring one.
    const QString file = Places::ProgramFile(QStringLiteral("Menu%1.dat").arg(FirmwareVersion()));
    if (!QFileInfo(file).isFile())
        throw EUnsuportedFirmwareException(
            Translate(QStringLiteral("UNSUPPORTED_FW"), QStringLiteral("Unsupported firmware")) +
            QStringLiteral(" (%1)").arg(FirmwareVersion()));
    // Each stage builds on the one before: the menu nodes point to entries of m_nodes, and the
    // tree is filled from the menu nodes. Reloading m_nodes alone would leave both with stale
    // pointers.
    m_nodes.LoadFromFile(file);
    step(10);
    BuildMenu(m_menuNodes, m_nodes);
    step(20);
    FillTreeView(m_menuNodes, *ui->tvMenu);
    step(30);
    // Expanding emits itemExpanded, so password folders are checked against the meter during this
    // loop.
    for (int i = 0; i < ui->tvMenu->topLevelItemCount(); ++i)
        ExpandAll(ui->tvMenu->topLevelItem(i));
    step(100);
}

// Expands every folder, as far as the meter opens the password folders; the sub-folders of a
// closed one are expanded too, so they show open once it opens.
void TformKorvelMenu::ExpandAll(QTreeWidgetItem *item)
{
    // An item without children ends the recursion; expanding it would show nothing.
    if (item->childCount() == 0)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        ExpandAll(item->child(i));
}

void TformKorvelMenu::ExpandSelectedItem()
{
    const QList<QTreeWidgetItem *> selected = ui->tvMenu->selectedItems();
    // Goes through itemExpanded like a click, so for a password folder the meter is asked again
    // and decides.
    if (!selected.isEmpty())
        selected.first()->setExpanded(true);
}

void TformKorvelMenu::tvMenuChange()
{
    if (!m_editors->Choose(*this))
        return;
    const TMenuNode *item = m_editors->ChosenNode();
    const TOperationScope operation(*this);
    setEnabled(false);
    // Runs on every way out, exceptions included. Declared after the operation scope, it is
    // destroyed first, so the window is enabled again before the operation ends. The focus is set
    // because disabling the window takes it from the tree.
    const auto restore = qScopeGuard([this] {
        setEnabled(true);
        ui->tvMenu->setFocus();
    });
    if (!item || !item->Node || !m_tabs->Context.Link)
        return;
    ui->pcMenu->setCurrentWidget(ui->tsEdit);
    // The old editor goes before the new one is built, so a factory that throws or returns null
    // leaves an empty area, not the editor of another parameter.
    m_editors->Clear();
    // The window owns the nodes; the tree only hands them out read-only.
    std::unique_ptr<QWidget> frame =
        m_editorFactory(*this, const_cast<TNode &>(*item->Node), *m_tabs->Context.Link);
    if (frame)
        m_editors->Show(std::move(frame));
}

// Qt offers no veto before an item expands, so a folder the meter keeps closed is collapsed again.
void TformKorvelMenu::tvMenuExpanded(QTreeWidgetItem *item)
{
    // Starts as false so that an exception from MayExpand() also collapses the folder.
    bool allowed = false;
    const auto settle = qScopeGuard([&] {
        // Collapsing emits itemCollapsed, not itemExpanded, so this does not call the handler
        // again.
        if (!allowed)
            item->setExpanded(false);
        setEnabled(true);
    });
    // Also asked for by the password editor after the meter accepted a password, inside its operation.
    const TOperationScope operation(*this);
    setEnabled(false);
    allowed = MayExpand(item);
}

// A password folder opens only while its register reads 1 (the level is open in the meter).
bool TformKorvelMenu::MayExpand(const QTreeWidgetItem *item)
{
    const TMenuNode *menuNode = MenuNodeOf(item);
    // Plain folders, and items without a node, open without asking the meter.
    if (!menuNode || !menuNode->Node || menuNode->Node->Kind != nkPasw)
        return true;
    if (!m_tabs->Context.Link)
        return false;
    int32_t access = 0;
    // When the read fails for good, the exception passes through tvMenuExpanded(), whose guard
    // collapses the folder and enables the window.
    if (!ReadWithRetry(
            [&] { return m_tabs->Context.Link->ReadInteger(menuNode->Node->Address1 - 1, access); }))
        throw EReadingError(Translate(QStringLiteral("READ_ERROR"), QStringLiteral("Reading error")));
    return access == 1;
}

void TformKorvelMenu::pcMenuCurrentChanged(int index)
{
    // A null result means there is no service tab to enter for this page.
    if (TServiceTabs::TTab *tab = m_tabs->Changed(index))
        pcMenuChange(*tab);
}

void TformKorvelMenu::pcMenuChange(TServiceTabs::TTab &tab)
{
    // Runs before the access check and once more when the method calls itself after a password, so
    // Prepare() has to bear being repeated for one visit.
    tab.Unit->Prepare();
    const int level = RequiredLevel(tab.Kind);
    // Level 0 needs no password. Level n is kept at index n - 1, so level 1 uses slot 0; at()
    // throws for a level beyond the array.
    if (level == 0 || m_accessGranted.at(size_t(level - 1))) {
        tab.Unit->Enter();
        return;
    }
    // Without a link the password cannot be checked, so the tab stays selected but is not entered.
    if (!m_tabs->Context.Link)
        return;
    int answer = 0;
    {
        const TOperationScope operation(*this);
        TformPassword dialog(this, Protocol(), AddressMap(), *m_tabs->Context.Link, level,
                             m_profile.TranslatePasswordCaptions);
        CenterOnScreen(&dialog);
        answer = dialog.exec();
    }
    // The tab is entered once the password's operation has ended: what it starts on entering runs
    // as an operation of its own.
    switch (answer) {
    case TformPassword::mrOk:
        // Stored before the call below, which then passes the check and enters the tab. The grant
        // is kept for later visits, so the password is asked once per level in this window.
        m_accessGranted.at(size_t(level - 1)) = true;
        pcMenuChange(tab);
        break;
    case TformPassword::mrCancel:
        // The refused tab is left again, so the user does not stay on a page that was never
        // entered.
        m_tabs->ReturnToPrevious();
        break;
    default:
        break;
    }
}

int TformKorvelMenu::RequiredLevel(TServiceTabKind kind) const
{
    switch (kind) {
    case TServiceTabKind::Time:
    case TServiceTabKind::Date:
        // The level for time and date depends on the firmware, so it can only be asked once the
        // meter is identified.
        return m_profile.Meter.ClockLevel(FirmwareVersion());
    case TServiceTabKind::Calibration:
    case TServiceTabKind::UpdateFirmware:
        return alFactory;
    case TServiceTabKind::Gprs:
    case TServiceTabKind::Gsm:
        return alUser;
    case TServiceTabKind::Online:
        // Falls to the final return: live values need no password.
        break;
    }
    return 0;
}

void TformKorvelMenu::customEvent(QEvent *event)
{
    if (event->type() != CloseWithoutLogoutEvent) {
        TformKorvelHead::customEvent(event);
        return;
    }
    // Set before close(), because FormClose() reads it on the way. If the close has to wait for a
    // running operation, the flag waits with it.
    m_skipLogout = true;
    close();
}

void TformKorvelMenu::closeEvent(QCloseEvent *event)
{
    // A close asked for during an operation reaches here after it (TOperationGuard).
    RunGuarded([this] { FormClose(); });
    event->accept();
}

void TformKorvelMenu::FormClose()
{
    // No tab keeps polling the meter while the window goes.
    m_tabs->Closing();
    if (m_skipLogout) {
        // Cleared after one use, so a later close logs out as usual.
        m_skipLogout = false;
        return;
    }
    Logout();
}

// Closes every access level the address map knows, so the meter is locked again.
void TformKorvelMenu::Logout()
{
    // Without a link, as before Setup(), there is no level to close.
    if (!m_tabs->Context.Link)
        return;
    const TOperationScope operation(*this);
    // The address map and protocol come from the identification, and the profile decides whether
    // closing stops at the first level that fails.
    CloseLevels(*m_tabs->Context.Link, AddressMap(), Protocol(), m_profile.Meter.LogoutStopsAtFailure);
}

QList<int> TformKorvelMenu::BackupRegisters() const
{
    return BackupFile::SavedRegisters(m_nodes);
}

bool TformKorvelMenu::UserAccessOpen(TMyCommunication &link)
{
    return UserRegisterOpen(*this, m_nodes, link);
}

TMainWindowFactory ServiceWindowFactory(const ToolProfile &profile)
{
    // The profile is captured by value, so the factory may outlive the caller's object.
    return [profile](TMyCommunication &link, int firmware, uint8_t protocol) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<TformKorvelMenu>(profile);
        // When Setup() throws, the unique_ptr destroys the window and the exception reaches the
        // caller, which never receives a half-prepared window.
        window->Setup(link, firmware, protocol);
        return window;
    };
}
