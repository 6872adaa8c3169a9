#pragma once

#include "HeadFrm.h"
#include "StatisticsSource.h"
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

// The Lunor statistics main window: an MDI frame whose menu opens one statistics window per level
// and date, reading each level from the meter once per run. It owns the month stores and the
// chosen units, kept with its size in section "Statistic" of "Lunor.ini".
class TformMain : public TformHead, public TStatisticsSource
{
    Q_OBJECT
public:
    explicit TformMain(TToolKind tool, QWidget *parent = nullptr);
    ~TformMain() override;

    const TLunorStatistics &Statistics() const override { return m_statistics; }
    const TStatUnits &Units() const override { return m_units; }
    void SetUnits(const TStatUnits &units) { m_units = units; }

    // Opens the statistics window of the level for the date in the spin edits, or brings the one
    // already open to the front.
    void miMonthDayHourFiveClick(TStatLevel level);
    void OptionsClick();

    bool ReadLevel(TStatLevel level, int day, int month, bool force, TformWait &wait) override;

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

// The Lunor profile's factory of the statistics main window: creates it, connects and identifies.
TLinkOwningWindowFactory MainWindowFactory(const ToolProfile &profile);
