#pragma once

#include "HeadFrm.h"
#include "operations/LunorStatistics.h"
#include "session/ToolProfile.h"

#include <QList>
#include <memory>

class QAction;
class QMdiSubWindow;
class TformBasicChild;
class TformStatistic;
class TformWait;
namespace Ui {
class TformMain;
}

// A menu item that opens a statistics level.
struct TLevelItem
{
    QString Name;
    QString Caption;
    TStatLevel Level;
};
// "Month", "Day", "Hour", "5 Min" in menu order.
const QList<TLevelItem> &LevelItems();

// The Lunor statistics main window: an MDI frame whose menu opens one statistics window per level
// and date, reading each level from the meter once per run. It owns the month stores and the
// chosen units, kept with its size in section "Statistic" of "Lunor.ini".
class TformMain : public TformHead
{
    Q_OBJECT
public:
    explicit TformMain(TToolKind tool, QWidget *parent = nullptr);
    ~TformMain() override;

    TLunorStatistics &Statistics() { return m_statistics; }
    const TStatUnits &Units() const { return m_units; }
    void SetUnits(const TStatUnits &units) { m_units = units; }

    // Opens the statistics window of the level for the date in the spin edits, or brings the one
    // already open to the front.
    void miMonthDayHourFiveClick(TStatLevel level);
    void OptionsClick();

    // The menu bar while a level is read, so that no second read starts.
    void SetMenuEnabled(bool enabled);
    // Reads the level into the statistics (always when force, else only when not loaded yet),
    // asking Abort or Retry while it fails, with the wait window's gauge showing the progress.
    // True when the level is loaded afterwards.
    bool ReadLevel(TStatLevel level, int day, int month, bool force, TformWait &wait);

    // The open statistics windows, and the child whose menu the menu bar shows (none: the window's own).
    QList<TformStatistic *> StatisticWindows() const;
    TformBasicChild *ActiveChild() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void loadSettings();
    void saveSettings() const;
    void addChild(TformBasicChild *child);
    // Shows the active child's menu in the menu bar, or the window's own.
    void showActiveMenu();
    // False when the meter's memory module is missing or the question was aborted.
    bool memoryModulePresent();
    TformStatistic *findStatistic(TStatLevel level, int day, int month) const;

    std::unique_ptr<Ui::TformMain> ui;
    QList<QAction *> m_menu;
    TLunorStatistics m_statistics;
    TStatUnits m_units;
};

// The main window's menu bar disabled for the lifetime of the object, so that no second read
// starts while a level is read.
class TMenuLock
{
public:
    explicit TMenuLock(TformMain &window);
    ~TMenuLock();
    TMenuLock(const TMenuLock &) = delete;
    TMenuLock &operator=(const TMenuLock &) = delete;

private:
    TformMain &m_window;
};

// The Lunor profile's factory of the statistics main window: creates it, connects and identifies.
TLinkOwningWindowFactory MainWindowFactory(const ToolProfile &profile);
