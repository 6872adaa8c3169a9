// The Lunor main window on the proprietary serial link against the meter simulator on a pty: the
// four levels read and shown, a level opened again served from memory, Reload, a silent meter.

#include "LunorFixture.h"
#include "support/SimulatorProcess.h"

#include <QLabel>
#include <QSpinBox>
#include <QTreeWidget>

namespace {
// Goes into the connection as the meter's address, and levelsReadOnceAndShown expects the same
// digits in lblSerNo, so the number and that expected text have to change together.
constexpr int SerialNumber = 1234567;

// Gives the cell texts of one top-level item. An index past the end makes topLevelItem return
// null; the loop then never starts and the list stays empty, so a test that reads cells with
// value(n) fails on an empty string instead of crashing.
QStringList row(const TformStatistic &window, const char *table, int index)
{
    const QTreeWidgetItem *item = control<QTreeWidget>(window, table)->topLevelItem(index);
    QStringList cells;
    for (int i = 0; item && i < item->columnCount(); ++i)
        cells << item->text(i);
    return cells;
}

int rows(const TformStatistic &window, const char *table)
{
    return control<QTreeWidget>(window, table)->topLevelItemCount();
}
} // namespace

// init gives each test function a simulator and a dialog script of its own, so request counts and
// queued answers never carry over from one test to the next.
class tst_LunorMeter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void levelsReadOnceAndShown();
    void silentMeterLeavesTheLevelUnread();

private:
    // Needs the simulator init started, because the port name comes from it. The caller owns the
    // window.
    std::unique_ptr<TformMain> connectWindow();

    std::unique_ptr<SimulatorProcess> m_sim;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

// A failed QVERIFY leaves init at once, before the redirect and with m_dialogs still null. cleanup
// copes with that, since resetting an empty pointer does nothing.
void tst_LunorMeter::init()
{
    m_sim = std::make_unique<SimulatorProcess>(TToolKind::Lunor);
    // Months after March and days after the 20th hold no data.
    m_sim->setArguments({QStringLiteral("--clock"), QStringLiteral("2026-03-20T10:00:00")});
    QVERIFY(m_sim->startSerial(2));
    Places::RedirectProgramFolder(qEnvironmentVariable("FLOW_BIN_DIR") + QStringLiteral("/Lunor"));
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

// Undoes init in reverse order and clears the redirect, so that the next test starts from the
// normal program folder.
void tst_LunorMeter::cleanup()
{
    m_dialogs.reset();
    Places::RedirectProgramFolder({});
    m_sim.reset();
}

std::unique_ptr<TformMain> tst_LunorMeter::connectWindow()
{
    TConnectionSettings settings;
    settings.Protocol = pkLunorSerial;
    settings.ComPort = m_sim->comPort();
    settings.Address = SerialNumber;
    settings.TimeoutMs = 300;
    auto window = std::make_unique<TformMain>(TToolKind::Lunor);
    window->ConnectAndIdentify(settings.Protocol, settings);
    // Shown only after identification. Without show() the check that lblDemo is not visible would
    // pass for any window, because a child of a hidden window is never visible.
    window->show();
    return window;
}

void tst_LunorMeter::levelsReadOnceAndShown()
{
    const auto window = connectWindow();
    QCOMPARE(control<QLabel>(*window, "lblFW")->text(), QStringLiteral(" 1.06"));
    QCOMPARE(control<QLabel>(*window, "lblSerNo")->text(), QStringLiteral("1234567"));
    QVERIFY(!control<QLabel>(*window, "lblDemo")->isVisible());
    // Day 20 of month 3 matches the simulator's clock, so the later levels open on the last day
    // that holds data.
    control<QSpinBox>(*window, "seDateDay")->setValue(20);
    control<QSpinBox>(*window, "seDateMonth")->setValue(3);

    menu(*window, QStringLiteral("miMonth"));
    const TformStatistic *month = activeStatistic(*window);
    QCOMPARE(rows(*month, "lvTable1"), 12);
    // Rows count from 0: row 2 is March, the month of the clock, and row 3 is April, which has no
    // data and shows dashes in its five cells.
    QCOMPARE(row(*month, "lvTable1", 2).value(0), QStringLiteral("03/2026"));
    QCOMPARE(row(*month, "lvTable1", 3), (QStringList{"----", "----", "----", "----", "----"}));

    menu(*window, QStringLiteral("miDay"));
    const TformStatistic *day = activeStatistic(*window);
    QCOMPARE(rows(*day, "lvTable1"), 31);
    // Row 19 is the 20th, the last day with data; row 20 would be the 21st and has dashes even in
    // place of its date.
    QCOMPARE(row(*day, "lvTable1", 19).value(0), QStringLiteral("20.03.2026"));
    QCOMPARE(row(*day, "lvTable1", 20).value(0), QStringLiteral("----"));

    // Hour (day - 1) mod 24 of a day has no reverse total.
    menu(*window, QStringLiteral("miHour"));
    const TformStatistic *hour = activeStatistic(*window);
    QCOMPARE(rows(*hour, "lvTable1"), 24);
    // For day 20 the hour is (20 - 1) mod 24 = 19. Its reverse cell is dashes, and column 3 then
    // equals the forward total in column 1.
    const QStringList hour19 = row(*hour, "lvTable1", 19);
    QCOMPARE(hour19.value(0), QStringLiteral("19:00"));
    QCOMPARE(hour19.value(2), QStringLiteral("----"));
    QCOMPARE(hour19.value(3), hour19.value(1));

    // In hour h, slot h mod 12 has no value and slot (h + 6) mod 12 holds -(1000 + 100 h) thousandths.
    menu(*window, QStringLiteral("miFiveMin"));
    const TformStatistic *fiveMinutes = activeStatistic(*window);
    // 24 hours of 12 slots make 288 rows, and the row index is hour * 12 + slot. Hour 0 has no
    // value in slot 0 and -1.000 in slot 6. Hour 2 uses slot 2 + 6 = 8, row 32, at 02:40, with
    // -(1000 + 200) thousandths = -1.200.
    QCOMPARE(rows(*fiveMinutes, "lvTable2"), 288);
    QCOMPARE(row(*fiveMinutes, "lvTable2", 0), (QStringList{"20/03/26  00:00", "----"}));
    QCOMPARE(row(*fiveMinutes, "lvTable2", 6), (QStringList{"20/03/26  00:30", "-1.000"}));
    QCOMPARE(row(*fiveMinutes, "lvTable2", 2 * 12 + 8), (QStringList{"20/03/26  02:40", "-1.200"}));

    // Closed and opened again, every level comes from memory.
    const int requests = m_sim->requests();
    // Each close asks one question, so one No is queued per window just before it closes. The
    // pending count of 0 afterwards shows that none of the questions was left out.
    for (TformStatistic *statistic : window->StatisticWindows()) {
        m_dialogs->answer(TDialogKind::YesNoCancel, TAnswer::No);
        statistic->CloseChild();
    }
    QCOMPARE(m_dialogs->pending(), 0);
    QVERIFY(window->StatisticWindows().isEmpty());
    for (const char *item : {"miMonth", "miDay", "miHour", "miFiveMin"})
        menu(*window, QLatin1String(item));
    // The spin boxes still hold 20/03, so the four menu items ask for the same levels and dates as
    // before, and the request count must not move.
    QCOMPARE(m_sim->requests(), requests);
    QCOMPARE(rows(*activeStatistic(*window), "lvTable2"), 288);

    // Reload always asks the meter.
    menu(*window, QStringLiteral("Reload1"));
    // The five-minute window was opened last and is the active one, so Reload1 reads that level
    // again, at a cost of eight requests.
    QCOMPARE(m_sim->requests(), requests + 8);
    QCOMPARE(rows(*activeStatistic(*window), "lvTable2"), 288);
}

void tst_LunorMeter::silentMeterLeavesTheLevelUnread()
{
    const auto window = connectWindow();
    control<QSpinBox>(*window, "seDateDay")->setValue(12);
    control<QSpinBox>(*window, "seDateMonth")->setValue(2);
    // The fault is set after connectWindow because identification needs a meter that answers. The
    // Abort is queued before the menu call, since the dialog comes up while that call runs.
    QVERIFY(m_sim->fault(QStringLiteral("silent")));
    m_dialogs->answer(TDialogKind::AbortRetry, TAnswer::Abort);
    menu(*window, QStringLiteral("miHour"));
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Reading error")});
    TformStatistic *hour = activeStatistic(*window);
    // The window opens although the read was aborted: it has its title but no rows, and Loaded
    // stays false, so the empty result is not taken for data in memory.
    QCOMPARE(hour->Title(), QStringLiteral("Hour Statistic, 12/02"));
    QCOMPARE(rows(*hour, "lvTable1"), 0);
    QVERIFY(!window->Statistics().Loaded(TStatLevel::Hour, 12, 2));

    // The meter answers again: the level is read when it is opened next.
    QVERIFY(m_sim->clearFaults());
    m_dialogs->answer(TDialogKind::YesNoCancel, TAnswer::No);
    // The empty window is closed first, because choosing a level and date that already has a
    // window brings that window forward without a read.
    hour->CloseChild();
    // Counted after the failed attempt, so that the difference below covers the new read alone:
    // one request for the hour level.
    const int requests = m_sim->requests();
    menu(*window, QStringLiteral("miHour"));
    QCOMPARE(m_sim->requests(), requests + 1);
    QCOMPARE(rows(*activeStatistic(*window), "lvTable1"), 24);
    QVERIFY(window->Statistics().Loaded(TStatLevel::Hour, 12, 2));
    QCOMPARE(m_dialogs->pending(), 0);
}

QTEST_MAIN(tst_LunorMeter)
#include "tst_LunorMeter.moc"
