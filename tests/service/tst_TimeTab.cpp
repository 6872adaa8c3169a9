/*
 * Checks the page that shows, steps, reads and sets a meter's clock, comparing its labels with the
 * packed time word the meter holds. Arrow presses change just the edited time in lblTime, while a
 * successful read or write also fills lblTimeMem, which starts as "Unknown". Some tests run on
 * demo values in a temporary data home; the others start a simulator and open the window on it.
 * Faults and dialog answers must be set before the press that meets them, because a press returns
 * when its command is over.
 */
#include "ClockWindow.h"

#include "model/IniFile.h"
#include "model/TranslationUnit.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"
#include "support/TempDataHome.h"
#include "widgets/OperationGuard.h"

#include <QApplication>
#include <QTest>
#include <QTime>
#include <QTimer>

// Keeps no members: each test makes its own objects, the simulator or data home first and the
// window last. Locals are destroyed in reverse, so the window goes while what it works with still
// exists.
class tst_TimeTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void captions_data();
    void captions();
    void arrowsCarry_data();
    void arrowsCarry();
    void writeWithoutReadSendsTheSteps_data();
    void writeWithoutReadSendsTheSteps();
    void readTimeKeepsItsSeconds();
    void setToComputerTime();
    void abortReportsNoClock_data();
    void abortReportsNoClock();
    void invalidTimeChangesNothing();
    void busyAndCloseDuringALateAnswer();
};

namespace {
// The simulator's 0-based time register of Varnex firmware below 2139.
constexpr int VarnexTimeRegister = 2087;

// The hours and minutes digits of a packed time word, "HH : MM".
QString packedHoursMinutes(int32_t packed)
{
    return QStringLiteral("%1 : %2")
        .arg((packed >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((packed >> 8) & 0xFF, 2, 16, QLatin1Char('0'));
}
} // namespace

void tst_TimeTab::initTestCase()
{
    // By default the application is asked to quit when its last window closes. A test here closes
    // its window and still needs the event loop afterwards.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_TimeTab::cleanup()
{
    // Dictionary and language are shared by the whole process. Left in place, the German row would
    // change the "Unknown" that later tests compare with.
    TranslationUnit::CloseDictionary();
    TranslationUnit::Reset();
}

void tst_TimeTab::captions_data()
{
    QTest::addColumn<QString>("language"); // empty: no dictionary
    QTest::addColumn<QStringList>("texts"); // Now In Memory, Unknown, the three buttons
    QTest::newRow("built in") << QString()
                              << QStringList{"Now In Memory", "Unknown", "Read Time", "Write Time",
                                             "Set to computer time"};
    QTest::newRow("shipped DE") << QStringLiteral("DE")
                                << QStringList{"Jetzt im Speicher", "Unbekannt", "Uhrzeit lesen",
                                               "Uhrzeit schreiben", "Auf Computerzeit setzen"};
}

void tst_TimeTab::captions()
{
    QFETCH(QString, language);
    const TempDataHome home;
    if (!language.isEmpty()) {
        // The path is built on an environment variable, which the test run has to set to the
        // folder that holds data/Varnex. Dictionary and language are in place before the window is
        // made.
        TranslationUnit::OpenDictionary(qEnvironmentVariable("FLOW_SOURCE_DIR") + "/data/Varnex/Varnex.dic");
        TranslationUnit::SetLanguage(language, language);
    }
    ClockWindow clock;
    QVERIFY(clock.open(ToolProfile::Varnex(), 2010, pkDemo, nullptr, QStringLiteral("tsTime"),
                       QStringLiteral("1111")));
    // With nothing read yet, the edited time starts at midnight; the expected results of the
    // stepping tests count from here.
    QCOMPARE(clock.text(QStringLiteral("lblTime")), QStringLiteral("00 : 00"));
    QTEST((QStringList{clock.text(QStringLiteral("lblNowInMemTime")), clock.text(QStringLiteral("lblTimeMem")),
                       clock.button(QStringLiteral("btnReadTime"))->text(),
                       clock.button(QStringLiteral("btnWriteTime"))->text(),
                       clock.button(QStringLiteral("btnWritePcTime"))->text()}),
          "texts");
    // The size of a tag picks the field, 3 for hours and 2 for minutes, and its sign gives the
    // direction.
    const QList<std::pair<QString, int>> tags = {{QStringLiteral("SpeedButton1"), 3},
                                                 {QStringLiteral("SpeedButton2"), 2},
                                                 {QStringLiteral("SpeedButton15"), -3},
                                                 {QStringLiteral("SpeedButton16"), -2}};
    for (const auto &[name, tag] : tags)
        QCOMPARE(clock.button(name)->property("tag").toInt(), tag);
    QCOMPARE(clock.button(QStringLiteral("SpeedButton1"))->accessibleName(), QStringLiteral("Hours up"));
    QCOMPARE(clock.button(QStringLiteral("SpeedButton16"))->accessibleName(), QStringLiteral("Minutes down"));
}

void tst_TimeTab::arrowsCarry_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("shown");
    const QString hoursUp = QStringLiteral("SpeedButton1");
    const QString minutesUp = QStringLiteral("SpeedButton2");
    const QString hoursDown = QStringLiteral("SpeedButton15");
    const QString minutesDown = QStringLiteral("SpeedButton16");
    // Minutes carry into the hours, so one step down from 00:00 gives 23:59. Hours wrap at 24 and
    // leave the minutes alone, so one step up from there gives 00:59.
    QTest::newRow("minutes down at 00:00") << QStringList{minutesDown} << QStringLiteral("23 : 59");
    QTest::newRow("hours up at 23:59") << QStringList{minutesDown, hoursUp} << QStringLiteral("00 : 59");
    QTest::newRow("minutes up at 00:59") << QStringList{minutesDown, hoursUp, minutesUp}
                                         << QStringLiteral("01 : 00");
    QTest::newRow("hours down at 00:00") << QStringList{hoursDown} << QStringLiteral("23 : 00");
    // Goes through 00:01, 00:02 and 01:02 to 01:01, so steps up and down on both fields have to
    // add up.
    QTest::newRow("up and down") << QStringList{minutesUp, minutesUp, hoursUp, minutesDown}
                                 << QStringLiteral("01 : 01");
}

// Stepping talks to nobody: the meter's time stays unknown.
void tst_TimeTab::arrowsCarry()
{
    QFETCH(QStringList, presses);
    const TempDataHome home;
    const ScriptedDialogs dialogs;
    ClockWindow clock;
    // Demo mode has no meter behind it, hence the null simulator.
    QVERIFY(clock.open(ToolProfile::Varnex(), 2010, pkDemo, nullptr, QStringLiteral("tsTime"),
                       QStringLiteral("1111")));
    for (const QString &name : presses)
        clock.press(name);
    QTEST(clock.text(QStringLiteral("lblTime")), "shown");
    QCOMPARE(clock.text(QStringLiteral("lblTimeMem")), QStringLiteral("Unknown"));
    // The edited time outlives a visit to another tab.
    showTab(clock.window(), QStringLiteral("tsDate"));
    showTab(clock.window(), QStringLiteral("tsTime"));
    QTEST(clock.text(QStringLiteral("lblTime")), "shown");
}

void tst_TimeTab::writeWithoutReadSendsTheSteps_data()
{
    QTest::addColumn<bool>("korvel");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("timeRegister");
    // Register and password both depend on tool and firmware. Korvel 1033 and 1034 are neighbours
    // that differ in both, so a wrong choice at that boundary fails one of the two rows.
    QTest::newRow("Varnex 2139") << false << 2139 << QStringLiteral("2222") << 3035;
    QTest::newRow("Korvel 1033") << true << 1033 << QStringLiteral("1111") << 2041;
    QTest::newRow("Korvel 1034") << true << 1034 << QStringLiteral("3333") << 4055;
}

void tst_TimeTab::writeWithoutReadSendsTheSteps()
{
    QFETCH(bool, korvel);
    QFETCH(int, firmware);
    QFETCH(QString, password);
    QFETCH(int, timeRegister);
    const ToolProfile profile = korvel ? ToolProfile::Korvel() : ToolProfile::Varnex();
    SimulatorProcess simulator(profile.Tool);
    QVERIFY(StartSimulator(simulator, pkModbusRtu, firmware));
    // The meter starts far from the time to be written, so 01:02 in the register can only come
    // from the write.
    QVERIFY(simulator.command(QStringLiteral("clock 2024-03-07T12:34:56")));
    const ScriptedDialogs dialogs;
    ClockWindow clock;
    QVERIFY(clock.open(profile, firmware, pkModbusRtu, &simulator, QStringLiteral("tsTime"), password));

    // Two minutes up and one hour up from 00:00 give 01:02, with no read before them.
    clock.press(QStringLiteral("SpeedButton2"));
    clock.press(QStringLiteral("SpeedButton2"));
    clock.press(QStringLiteral("SpeedButton1"));
    clock.press(QStringLiteral("btnWriteTime"));
    // 01:02:00, and the meter's clock runs on from there.
    QCOMPARE(simulator.value(timeRegister) >> 8, 0x0102);
    QCOMPARE(clock.text(QStringLiteral("lblTimeMem")), QStringLiteral("01 : 02"));
    QCOMPARE(clock.text(QStringLiteral("lblTime")), QStringLiteral("01 : 02"));
    QVERIFY(dialogs.calls().isEmpty());
}

// The seconds of the last read go back with the next write.
void tst_TimeTab::readTimeKeepsItsSeconds()
{
    SimulatorProcess simulator(TToolKind::Varnex);
    QVERIFY(StartSimulator(simulator, pkModbusRtu, 2010));
    const ScriptedDialogs dialogs;
    ClockWindow clock;
    QVERIFY(clock.open(ToolProfile::Varnex(), 2010, pkModbusRtu, &simulator, QStringLiteral("tsTime"),
                       QStringLiteral("1111")));
    // Starting at second 30 leaves half a minute before the minute changes, so a slow run still
    // reads 21:07.
    QVERIFY(simulator.command(QStringLiteral("clock 2024-03-07T21:07:30")));
    clock.press(QStringLiteral("btnReadTime"));
    QCOMPARE(clock.text(QStringLiteral("lblTime")), QStringLiteral("21 : 07"));
    QCOMPARE(clock.text(QStringLiteral("lblTimeMem")), QStringLiteral("21 : 07"));

    clock.press(QStringLiteral("SpeedButton1"));
    // The step to 22:07 is only an edit so far; the meter's time on display stays as it was read.
    QCOMPARE(clock.text(QStringLiteral("lblTimeMem")), QStringLiteral("21 : 07"));
    clock.press(QStringLiteral("btnWriteTime"));
    const int32_t written = simulator.value(VarnexTimeRegister);
    // 21:07:30 with one hour added is sent as 0x220730, and without its seconds that is 0x2207.
    QCOMPARE(written >> 8, 0x2207);
    // Packed digits sort like the numbers they spell, so 30 seconds or more means at least 0x30. A
    // write that had sent zero seconds would read close to 0x00.
    QVERIFY2((written & 0xFF) >= 0x30, qPrintable(QString::number(written, 16)));
    QCOMPARE(clock.text(QStringLiteral("lblTimeMem")), QStringLiteral("22 : 07"));
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_TimeTab::setToComputerTime()
{
    SimulatorProcess simulator(TToolKind::Varnex);
    QVERIFY(StartSimulator(simulator, pkModbusRtu, 2010));
    QVERIFY(simulator.command(QStringLiteral("clock 2024-03-07T03:04:05")));
    const ScriptedDialogs dialogs;
    ClockWindow clock;
    QVERIFY(clock.open(ToolProfile::Varnex(), 2010, pkModbusRtu, &simulator, QStringLiteral("tsTime"),
                       QStringLiteral("1111")));
    // The test cannot know the exact moment of the write, so it takes the computer's time on both
    // sides of the press and expects the meter's time in between.
    const QTime before = QTime::currentTime();
    clock.press(QStringLiteral("btnWritePcTime"));
    const QTime after = QTime::currentTime();
    const int32_t written = simulator.value(VarnexTimeRegister);
    // The packed digits read as decimal HHMMSS.
    const QTime meter = QTime::fromString(QStringLiteral("%1").arg(written & 0xFFFFFF, 6, 16, QLatin1Char('0')),
                                          QStringLiteral("HHmmss"));
    QVERIFY(meter.isValid());
    // The word has no milliseconds: a press at 10:00:00.900 stores 10:00:00, which lies before the
    // start time, hence the second allowed below. The one above covers a tick of the meter's clock
    // before the register is read.
    QVERIFY2(before.addSecs(-1) <= meter && meter <= after.addSecs(1),
             qPrintable(meter.toString() + QLatin1Char(' ') + before.toString()));
    const QString shown = packedHoursMinutes(written);
    QCOMPARE(clock.text(QStringLiteral("lblTimeMem")), shown);
    QCOMPARE(clock.text(QStringLiteral("lblTime")), shown);
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_TimeTab::abortReportsNoClock_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("error");
    // A read and a write fail with different texts, but both end in the same message about the
    // clock.
    QTest::newRow("Read Time") << QStringLiteral("btnReadTime") << QStringLiteral("Reading error");
    QTest::newRow("Write Time") << QStringLiteral("btnWriteTime") << QStringLiteral("Write error");
    QTest::newRow("Set to computer time") << QStringLiteral("btnWritePcTime") << QStringLiteral("Write error");
}

void tst_TimeTab::abortReportsNoClock()
{
    QFETCH(QString, button);
    QFETCH(QString, error);
    SimulatorProcess simulator(TToolKind::Varnex);
    QVERIFY(StartSimulator(simulator, pkModbusRtu, 2010));
    ScriptedDialogs dialogs;
    ClockWindow clock;
    QVERIFY(clock.open(ToolProfile::Varnex(), 2010, pkModbusRtu, &simulator, QStringLiteral("tsTime"),
                       QStringLiteral("1111")));
    // Moves the edited time off its starting value, so that a failure which reset it to 00:00
    // would be noticed.
    clock.press(QStringLiteral("SpeedButton2"));

    QVERIFY(simulator.fault(QStringLiteral("silent@%1").arg(VarnexTimeRegister)));
    // Retry makes a second attempt, which fails too and asks again; Abort ends it, and the plain
    // message follows. That makes the three texts compared below.
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Retry)
        .answer(TDialogKind::AbortRetry, TAnswer::Abort)
        .answer(TDialogKind::Plain, TAnswer::Ok);
    clock.press(button);
    QCOMPARE(dialogs.texts(), (QStringList{error, error, QStringLiteral("RTC modul is not available")}));
    QCOMPARE(clock.text(QStringLiteral("lblTime")), QStringLiteral("00 : 01"));
    QCOMPARE(clock.text(QStringLiteral("lblTimeMem")), QStringLiteral("Unknown"));

    // The window is free again for the next command.
    QVERIFY(simulator.clearFaults());
    // The same button must now succeed. A command still held as running after the abort would
    // ignore this press and leave "Unknown" in place.
    clock.press(button);
    QVERIFY(clock.text(QStringLiteral("lblTimeMem")) != QStringLiteral("Unknown"));
    // Still the three dialogs of the failure, so the second press raised none.
    QCOMPARE(dialogs.calls().size(), 3);
}

// A word that is no time is reported; the edited time and "Now In Memory" stay as they were.
void tst_TimeTab::invalidTimeChangesNothing()
{
    const TempDataHome home;
    WriteDemoValues(TToolKind::Varnex, "[Demo]\n2087=0x00250000\n"); // hours 25
    ScriptedDialogs dialogs;
    ClockWindow clock;
    QVERIFY(clock.open(ToolProfile::Varnex(), 2010, pkDemo, nullptr, QStringLiteral("tsTime"),
                       QStringLiteral("1111")));
    // Gives the edited time a value of its own, 01:00, which the failed read must not overwrite.
    clock.press(QStringLiteral("SpeedButton1"));

    dialogs.answer(TDialogKind::Error, TAnswer::Ok);
    clock.press(QStringLiteral("btnReadTime"));
    // The message spells the digits as they stand in the word: 0x25, 0x00 and 0x00 become
    // 25:00:00.
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Not a valid time: 25:00:00")});
    QCOMPARE(clock.text(QStringLiteral("lblTime")), QStringLiteral("01 : 00"));
    QCOMPARE(clock.text(QStringLiteral("lblTimeMem")), QStringLiteral("Unknown"));

    clock.press(QStringLiteral("btnWriteTime"));
    const IniFile demo(DemoValuesPath(TToolKind::Varnex));
    // 01:00:00 packs to 0x00010000, so nothing of the refused word went into the write. The
    // default of -1 stands for a missing entry and cannot pass as a time.
    QCOMPARE(demo.ReadInteger(QStringLiteral("Demo"), QStringLiteral("2087"), -1), 0x00010000);
}

// While Read Time waits for a late meter, a second command (an accessibility action, which no
// input filter holds) is ignored and a close request waits; the window closes, with its logout,
// once the answer is in.
void tst_TimeTab::busyAndCloseDuringALateAnswer()
{
    SimulatorProcess simulator(TToolKind::Varnex);
    QVERIFY(StartSimulator(simulator, pkModbusRtu, 2010));
    const ScriptedDialogs dialogs;
    ClockWindow clock;
    QVERIFY(clock.open(ToolProfile::Varnex(), 2010, pkModbusRtu, &simulator, QStringLiteral("tsTime"),
                       QStringLiteral("1111")));
    QCOMPARE(simulator.value(0), 1); // the user level is open

    QVERIFY(simulator.command(QStringLiteral("clock 2024-03-07T21:07:00")));
    QVERIFY(simulator.fault(QStringLiteral("late:200@%1*1").arg(VarnexTimeRegister)));
    bool waiting = false;
    // The callback runs when events are next handled, which is during the wait inside the press
    // below. Started any earlier it would find no command running, and the check of "waiting"
    // would fail.
    QTimer::singleShot(0, &clock.window(), [&] {
        waiting = TOperationGuard::Busy(clock.window());
        // click() on the button sends no mouse or key event, so just the busy state can hold these
        // two commands back.
        clock.button(QStringLiteral("btnWriteTime"))->click();
        clock.button(QStringLiteral("btnReadTime"))->click();
        clock.window().close();
    });
    clock.press(QStringLiteral("btnReadTime"));
    QVERIFY(waiting);
    QCOMPARE(clock.text(QStringLiteral("lblTimeMem")), QStringLiteral("21 : 07"));
    // The press has returned, yet the window is still open: the close request is carried out
    // later, from the event loop that QTRY_VERIFY keeps running.
    QVERIFY(clock.window().isVisible());

    QTRY_VERIFY(!clock.window().isVisible());
    // Register 0 was 1 while the user level was open. The 0 shows that the delayed close still
    // logged out.
    QCOMPARE(simulator.value(0), 0);
    // The write that came during the read never went out: the meter still runs from 21:07.
    QCOMPARE(simulator.value(VarnexTimeRegister) >> 8, 0x2107);
    QVERIFY(dialogs.calls().isEmpty());
}

QTEST_MAIN(tst_TimeTab)
#include "tst_TimeTab.moc"
