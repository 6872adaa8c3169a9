/*
 * Sets up a Lunor main window that runs without a meter or a user. LunorFixture prepares the
 * folders, the demo value and the scripted dialogs, and its connect() hands a CountingLink to a
 * new window, which identifies the meter through it. The link passes reads on to the demo link
 * unless a flag makes them fail, and counts as it goes. The fixture must exist before the window
 * and outlive it, since its destructor takes back the program folder. The free functions find
 * controls, menu items and the active statistics window.
 */
#pragma once

#include "support/ScriptedDialogs.h"
#include "support/TempDataHome.h"

#include "link/DemoCommunication.h"
#include "lunor/MainFrm.h"
#include "lunor/StatisticFrm.h"
#include "model/Places.h"
#include "operations/ConnectDevice.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A demo meter whose firmware, answers and failures a test chooses, counting the statistics reads.
class CountingLink : public TDemoCommunication
{
public:
    // Firmware 0 means the demo's own version, taken from Facts at the time of the read.
    explicit CountingLink(int firmware = 0) : TDemoCommunication(TToolKind::Lunor), firmware(firmware) {}

    bool Open() override { return openSucceeds; }
    bool ReadFirmwareVersion(int &version) override
    {
        version = firmware ? firmware : Facts.DemoFirmware;
        return !failFirmware;
    }
    bool ReadInteger(int address, int32_t &value) override
    {
        // A forced failure skips the demo read, so value stays as the caller passed it.
        return !failInteger && TDemoCommunication::ReadInteger(address, value);
    }
    bool ReadMonthRecord(QByteArray &buffer, int lastIndex, int month) override
    {
        return counted() && TDemoCommunication::ReadMonthRecord(buffer, lastIndex, month);
    }
    bool ReadDayRecords(QByteArray &buffer, int lastIndex, int month, int day) override
    {
        return counted() && TDemoCommunication::ReadDayRecords(buffer, lastIndex, month, day);
    }
    bool ReadHourRecords(QByteArray &buffer, int lastIndex, int month, int day) override
    {
        return counted() && TDemoCommunication::ReadHourRecords(buffer, lastIndex, month, day);
    }
    bool ReadFiveMinuteRecords(QByteArray &buffer, int lastIndex, int month, int day, int hour) override
    {
        return counted() && TDemoCommunication::ReadFiveMinuteRecords(buffer, lastIndex, month, day, hour);
    }
    bool ReadMemoryModulePresent(bool &present) override
    {
        ++memoryQueries;
        // The answer is filled in even when memoryAnswers is false, so a caller that ignores the
        // result would still see it.
        present = memoryPresent;
        return memoryAnswers;
    }

    int firmware;
    bool openSucceeds = true;
    bool failFirmware = false;
    bool failInteger = false;
    bool failStatistics = false;
    bool memoryPresent = true;
    bool memoryAnswers = true;
    int statisticReads = 0;
    int memoryQueries = 0;

private:
    // Counts first and then decides, so failed statistics reads are in statisticReads too.
    bool counted()
    {
        ++statisticReads;
        return !failStatistics;
    }
};

// A fresh per-user folder with a demo file of known values, a program folder with the address
// maps of the firmwares the tests use, and scripted dialogs.
class LunorFixture
{
public:
    // Must match the value of key 4001 in the demo file written below.
    static constexpr int32_t UnitNumber = 52044;

    LunorFixture()
    {
        const QString maps = qEnvironmentVariable("FLOW_BIN_DIR") + QStringLiteral("/Lunor/");
        // The same 203 map is stored under three names, so the three firmwares share one set of
        // addresses.
        for (const QString &name : {QStringLiteral("Modbus203.dat"), QStringLiteral("Modbus106.dat"),
                                    QStringLiteral("Modbus107.dat")})
            QFile::copy(maps + QStringLiteral("Modbus203.dat"), m_program.filePath(name));
        Places::RedirectProgramFolder(m_program.path());
        QDir().mkpath(m_home.toolFolder(QStringLiteral("Lunor")));
        QFile demo(m_home.toolFolder(QStringLiteral("Lunor")) + QStringLiteral("DemoValues.dat"));
        if (!demo.open(QIODevice::WriteOnly) || demo.write("[Demo]\r\n4001=52044\r\n") < 0)
            qFatal("cannot write the demo file");
    }
    // Runs before the members are destroyed, so the redirect ends while the temporary folder still
    // exists.
    ~LunorFixture() { Places::RedirectProgramFolder({}); }

    QString programFolder() const { return m_program.path(); }
    QString toolFolder() const { return m_home.toolFolder(QStringLiteral("Lunor")); }
    ScriptedDialogs &dialogs() { return m_dialogs; }

    // A main window connected to link; the link stays the window's.
    std::unique_ptr<TformMain> connect(std::unique_ptr<CountingLink> link)
    {
        auto window = std::make_unique<TformMain>(TToolKind::Lunor);
        window->ConnectAndIdentify(std::move(link), TConnectionSettings{});
        window->show();
        return window;
    }

private:
    TempDataHome m_home;
    QTemporaryDir m_program;
    ScriptedDialogs m_dialogs;
};

// Searches all levels by object name and type. A missing control aborts the whole test program, so
// the result is never null.
template <class T> T *control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("control %s missing", name);
    return found;
}

// Triggers the item of the window's menu bar as it shows now.
inline void menu(TformMain &window, const QString &name)
{
    for (QAction *action : window.menuBar()->actions()) {
        if (action->objectName() == name) {
            // Returns straight after the trigger, so the loop touches no further action if the
            // menu changes.
            action->trigger();
            return;
        }
    }
    qFatal("menu item %s missing", qPrintable(name));
}

inline TformStatistic *activeStatistic(const TformMain &window)
{
    // Null when the active child is of another kind.
    return qobject_cast<TformStatistic *>(window.ActiveChild());
}
