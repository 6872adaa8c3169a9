#pragma once

#include "ServiceFixture.h"

#include "service/KorvelMenuFrm.h"
#include "session/ToolProfile.h"
#include "support/ResourceCount.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class QTimer;

// The service window left running overnight: the real-time tab of a tool's window on the simulator,
// polling and recording the live values to a file, its poll timer shortened so that a day's ticks
// pass in minutes. Members go in reverse order: window, link, folder, simulator.
class LongSession
{
public:
    // faultRate: the share of faulty answers once the window is open, as metersim's fault-rate
    // takes it ("1" for 1 % of every kind); the faults repeat from run to run. tabRound: every so
    // many ticks the technician turns to the calibration tab, whose mirror the poll goes on feeding
    // (entering it reads the calibration), and after as many more leaves it for the menu and comes
    // back to the real-time tab (the poll stops and starts again, the recording ends); 0: never.
    explicit LongSession(const ToolProfile &profile, const QString &faultRate = {}, int tabRound = 0);
    ~LongSession();

    // Starts the simulator, opens the window, enters the real-time tab with a tick every tickMs and
    // starts a recording; false with the reason in error.
    bool open(int tickMs, QString &error);
    // Lets the poll run until it has ticked ticks times in all; false when a tick takes longer
    // than stallMs.
    bool runUntil(int ticks, int stallMs = 30000);

    int ticks() const { return m_ticks; }
    // Ticks of the tool's own poll interval in an hour.
    int ticksPerHour() const { return 3600 * 1000 / m_profile.OnlinePollMs; }
    const ToolProfile &profile() const { return m_profile; }
    // Times the window changed tab so far.
    int tabChanges() const { return m_tabChanges; }
    // Polls in the recording so far.
    int recordedPolls() const;
    QString recordPath() const { return m_recordDir.filePath(QStringLiteral("live.csv")); }
    // What the process holds now, the link counted with the window.
    TResourceCount count() const;
    const ScriptedDialogs &dialogs() const { return m_dialogs; }
    // Faulty answers the simulator has given so far; -1 when it does not tell.
    int faults();

private:
    QTimer *timer() const;
    void nextTab();

    ToolProfile m_profile;
    QString m_faultRate;
    int m_tabRound = 0;
    SimulatorProcess m_simulator;
    QTemporaryDir m_recordDir;
    ScriptedDialogs m_dialogs;
    ProgramFolder m_folder;
    std::unique_ptr<TMyCommunication> m_link;
    std::unique_ptr<TformKorvelMenu> m_window;
    int m_ticks = 0;
    int m_tabChanges = 0;
};
