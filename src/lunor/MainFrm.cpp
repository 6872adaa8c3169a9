/*
 * Runs the main window: it opens statistics levels and options as MDI children, swaps the menu bar
 * to suit the active child and keeps the chosen units and window state in the tool's ini file. A
 * level chosen in the window's own menu or in a child's arrives at miMonthDayHourFiveClick, which
 * checks the memory module, reuses a matching window or creates one and lets it read. ReadLevel
 * fills m_statistics, the store for levels already read. Closing asks the children first and saves
 * the settings last.
 */
#include "MainFrm.h"

#include "ui_MainFrm.h"

#include "OptionsFrm.h"
#include "StatisticFrm.h"
#include "link/MyCommunicationClass.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "operations/AbortRetry.h"
#include "operations/ConnectDevice.h"
#include "operations/Dialogs.h"
#include "operations/Repaint.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OperationGuard.h"
#include "widgets/WaitFrm.h"
#include "widgets/WindowState.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QStyle>

namespace {

const QString StatisticSection = QStringLiteral("Statistic");

// The keys of section "Statistic" besides the window state, with their defaults.
struct TUnitKey
{
    QString Key;
    // A pointer to member lets loadSettings and saveSettings walk the same table, so a further
    // unit needs just one more row in unitKeys.
    int TStatUnits::*Field;
    int Default;
    int Count; // an index outside 0..Count-1 in the file gives the default
};

QList<TUnitKey> unitKeys()
{
    return {{QStringLiteral("FlowUnit"), &TStatUnits::Flow, 4, int(FlowUnitNames().size())},
            {QStringLiteral("VolumeUnit"), &TStatUnits::Volume, 2, int(VolumeUnitNames().size())}};
}

} // namespace

TformMain::TformMain(TToolKind tool, QWidget *parent)
    : TformHead(tool, parent), ui(std::make_unique<Ui::TformMain>())
{
    auto *client = new QWidget(ClientArea());
    ui->setupUi(client);
    ClientArea()->layout()->addWidget(client);
    setWindowTitle(QStringLiteral("LUNOR"));
    // Numbers and dates of the tables and reports in English notation.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    for (const TLevelItem &item : LevelItems()) {
        auto *action = new QAction(item.Caption, this);
        action->setObjectName(item.Name);
        const TStatLevel level = item.Level;
        // Calls the handler directly; the same items in a child emit LevelChosen, which addChild
        // connects to this handler.
        connect(action, &QAction::triggered, this,
                Guarded([this, level] { miMonthDayHourFiveClick(level); }));
        m_menu.append(action);
    }
    auto *options = new QAction(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("Options"));
    connect(options, &QAction::triggered, this, Guarded([this] { OptionsClick(); }));
    m_menu.append(options);
    connect(ui->MDIClient, &QMdiArea::subWindowActivated, this, Guarded([this] { showActiveMenu(); }));
    // No child exists yet, so this puts the window's own menu on the bar.
    showActiveMenu();
    // No second read starts from the menu while a level is read.
    TOperationGuard::Of(*this).WhileBusy([this](bool busy) { menuBar()->setEnabled(!busy); });

    loadSettings();
    const QDate today = QDate::currentDate();
    ui->seDateDay->setValue(today.day());
    ui->seDateMonth->setValue(today.month());
}

TformMain::~TformMain()
{
    // The children go before the stores they show.
    delete ui->MDIClient;
}

void TformMain::loadSettings()
{
    const QString ini = Places::ToolIni(m_tool);
    const IniFile file(ini);
    for (const TUnitKey &key : unitKeys()) {
        const int value = file.ReadInteger(StatisticSection, key.Key, key.Default);
        m_units.*key.Field = value >= 0 && value < key.Count ? value : key.Default;
    }
    LoadWindowState(*this, ini, StatisticSection, WindowDefaults);
}

void TformMain::saveSettings() const
{
    const QString ini = Places::ToolIni(m_tool);
    {
        // The inner block ends this IniFile before SaveWindowState gets the same path, so the two
        // do not hold the file at the same time.
        IniFile file(ini);
        // With automatic saving off, the values go to disk together in the Save() below.
        file.SetAutoSave(false);
        for (const TUnitKey &key : unitKeys())
            file.WriteInteger(StatisticSection, key.Key, m_units.*key.Field);
        file.Save();
    }
    SaveWindowState(*this, ini, StatisticSection);
}

TformBasicChild *TformMain::ActiveChild() const
{
    // currentSubWindow() still names the child while the application is inactive, when
    // activeSubWindow() would give null and the menu would change on each switch to another
    // program.
    QMdiSubWindow *frame = ui->MDIClient->currentSubWindow();
    return frame ? qobject_cast<TformBasicChild *>(frame->widget()) : nullptr;
}

void TformMain::showActiveMenu()
{
    TformBasicChild *child = ActiveChild();
    // clear() takes the actions off the bar without deleting them, so the same actions can be put
    // back later.
    menuBar()->clear();
    menuBar()->addActions(child ? child->MenuActions() : m_menu);
}

void TformMain::addChild(TformBasicChild *child)
{
    connect(child, &TformBasicChild::LevelChosen, this,
            Guarded([this](TStatLevel level) { miMonthDayHourFiveClick(level); }));
    // Taken before the child enters its frame, because the frame's layout may resize it.
    const QSize wanted = child->size();
    QMdiSubWindow *frame = ui->MDIClient->addSubWindow(child);
    // Closing the frame deletes it together with the child, so pointers to a child must not be
    // kept beyond that.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->show();
    // The child's own size plus the frame's title and borders, as far as the area has room, and
    // cascaded from the top left so that the new window lies wholly inside the area.
    const QRect area = ui->MDIClient->viewport()->rect();
    // The frame's size less the child's is the room for title and borders. With 8 by 30 of these,
    // a child of 600 by 400 wants 608 by 430, and an area of 500 by 400 cuts that to 500 by 400.
    frame->resize((wanted + frame->size() - child->size()).boundedTo(area.size()));
    const int step = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    // The new frame is already in the list, hence the minus one: the first window gets index 0 and
    // the top left corner. With a step of 30 the third one starts at (60, 60).
    const int index = int(ui->MDIClient->subWindowList().size()) - 1;
    QPoint at(step * index, step * index);
    // A window that would stick out at its cascade position starts again at the top left.
    if (!area.contains(QRect(at, frame->size())))
        at = QPoint(0, 0);
    frame->move(at);
    ui->MDIClient->setActiveSubWindow(frame);
    showActiveMenu();
}

QList<TformStatistic *> TformMain::StatisticWindows() const
{
    QList<TformStatistic *> windows;
    for (QMdiSubWindow *frame : ui->MDIClient->subWindowList()) {
        // A closed frame is deleted only later by the event loop and may still be listed, but it
        // is hidden, so the visibility test leaves it out.
        if (auto *window = qobject_cast<TformStatistic *>(frame->widget()); window && frame->isVisible())
            windows.append(window);
    }
    return windows;
}

TformStatistic *TformMain::findStatistic(TStatLevel level, int day, int month) const
{
    for (TformStatistic *window : StatisticWindows()) {
        if (window->Level() == level && window->Day() == day && window->Month() == month)
            return window;
    }
    return nullptr;
}

bool TformMain::memoryModulePresent()
{
    // Where the meter's facts call for no query at this firmware version, the module counts as
    // present.
    if (!Link().Facts.MemoryModuleQuery(FirmwareVersion()))
        return true;
    bool present = false;
    // An aborted query counts as not present, but without the message below, since the user has
    // already answered a question about the error.
    if (!RunWithAbortRetryText(QStringLiteral("Reading error"),
                               [&] { return Link().ReadMemoryModulePresent(present); }))
        return false;
    if (!present)
        Dialogs::Error(QStringLiteral("Module MEMORY is not present"));
    return present;
}

void TformMain::miMonthDayHourFiveClick(TStatLevel level)
{
    // Lives until the method returns, so the module query and the reading of the level belong to
    // one operation.
    const TOperationScope operation(*this);
    if (!memoryModulePresent())
        return;
    // The month level has one window, the day level one per month.
    const int day = level == TStatLevel::Month || level == TStatLevel::Day ? 1 : ui->seDateDay->value();
    // The values fixed at 1 make the lookup work: "Day" for month 3 always searches for day 1,
    // month 3, whatever the day field says, while "Hour" on day 5 searches for day 5, month 3.
    const int month = level == TStatLevel::Month ? 1 : ui->seDateMonth->value();
    if (TformStatistic *existing = findStatistic(level, day, month)) {
        // The window found is only brought to the front; its level is not read again here.
        ui->MDIClient->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(existing->parentWidget()));
        return;
    }
    const TWaitScope wait(this, QStringLiteral("Reading statistic...."), TWaitPlacement::OnScreen);
    // Created without a parent; addSubWindow in addChild gives it to its frame.
    auto *window = new TformStatistic(*this, level, day, month);
    addChild(window);
    window->ReadAndShow(false, wait.Wait());
}

bool TformMain::ReadLevel(TStatLevel level, int day, int month, bool force, TformWait &wait)
{
    // A level already in the store costs no traffic with the meter unless the caller forces a new
    // read.
    if (!force && m_statistics.Loaded(level, day, month))
        return true;
    QProgressBar *gauge = wait.Gauge();
    RunWithAbortRetryText(QStringLiteral("Reading error"), [&] {
        // Part of the retried step, so the gauge starts again from 0 at each attempt.
        gauge->setValue(0);
        return m_statistics.Read(Link(), level, day, month, [&](int percent) {
            gauge->setValue(percent);
            RepaintWithoutInput();
        });
    });
    // The result of the retry loop is not used: what counts is whether the store holds the level
    // afterwards.
    return m_statistics.Loaded(level, day, month);
}

void TformMain::OptionsClick()
{
    auto *options = new TformOptions(m_units);
    connect(options, &TformOptions::UnitsChosen, this, &TformMain::SetUnits);
    addChild(options);
}

void TformMain::closeEvent(QCloseEvent *event)
{
    // Every statistics window may still want its table saved; one that stays open keeps the
    // application open.
    for (QMdiSubWindow *frame : ui->MDIClient->subWindowList()) {
        // Frames already closed but not yet deleted are skipped. The first child that refuses
        // stops the loop, and the children closed before it stay closed.
        if (frame->isVisible() && !frame->close()) {
            event->ignore();
            return;
        }
    }
    // Reached only when no child refused, so a cancelled close writes no settings.
    RunGuarded([this] { saveSettings(); });
    event->accept();
}

TLinkOwningWindowFactory MainWindowFactory(const ToolProfile &profile)
{
    // Copied out so that the returned function does not depend on the profile still existing when
    // it is called.
    const TToolKind tool = profile.Tool;
    return [tool](const TConnectionSettings &settings) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<TformMain>(tool);
        // When connecting throws, the unique_ptr frees the window and with it the link, and the
        // caller gets the exception.
        window->ConnectAndIdentify(settings.Protocol, settings);
        return window;
    };
}
