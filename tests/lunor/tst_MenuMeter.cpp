// The Lunor service window on the proprietary serial link against the meter simulator on a pty
// (firmware 106, map Values106.dat: a key's address is its line index times 4): identification,
// tree, a value by key, the passwords compared as text by the frame and the dialog, the clock by
// fields and the streamed real-time values.

#include "MenuFixture.h"
#include "support/SimulatorProcess.h"

#include "editors/KorvelValueEditFrame.h"
#include "editors/KorvelValuePaswFrame.h"
#include "link/FrameObserver.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QToolButton>

namespace {
// Goes to the window as the link address, and identification shows the same digits in lblSerNo.
// identifiesAndEditsByKey spells them out again, so the two change together.
constexpr int SerialNumber = 1234567;
// Lines 1 and 8 of Values106.dat.
constexpr int PasswordUserAddress = 4;
constexpr int FlowRangeAddress = 32;
} // namespace

// Each test function, and each data row, runs between init() and cleanup() and so has its own
// simulator process. A value or password set in one row cannot reach the next. Tests that need
// other simulator arguments stop the one init() started and restart it before opening a window.
class tst_MenuMeter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void identifiesAndEditsByKey();
    void passwordFrame_data();
    void passwordFrame();
    void passwordDialog_data();
    void passwordDialog();
    void clockByFields();
    void realTimeKinds_data();
    void realTimeKinds();
    void closeStopsTheStream_data();
    void closeStopsTheStream();

private:
    std::unique_ptr<TformMenu> openWindow();
    // Shows the tab, answering the user password dialog when the level is still closed.
    void enterTab(TformMenu &window, const char *page);

    // Declared before m_fixture because the fixture is built with a pointer to the simulator's
    // data home. Members are destroyed in reverse order, so the fixture goes first here too.
    std::unique_ptr<SimulatorProcess> m_sim;
    std::unique_ptr<MenuFixture> m_fixture;
};

void tst_MenuMeter::init()
{
    // When the serial start fails, QVERIFY leaves init() with m_fixture still null; the resets in
    // cleanup() accept that.
    m_sim = std::make_unique<SimulatorProcess>(TToolKind::Lunor);
    QVERIFY(m_sim->startSerial(2));
    m_fixture = std::make_unique<MenuFixture>(&m_sim->dataHome());
}

void tst_MenuMeter::cleanup()
{
    // The fixture goes before the simulator whose data home it was given.
    m_fixture.reset();
    m_sim.reset();
}

// The port is asked from m_sim on each call, so a test that restarts the simulator must do so
// before calling this. The caller owns the window, and as a local of the test it is gone before
// cleanup() ends the simulator.
std::unique_ptr<TformMenu> tst_MenuMeter::openWindow()
{
    TConnectionSettings settings;
    settings.Protocol = pkLunorSerial;
    settings.ComPort = m_sim->comPort();
    settings.Address = SerialNumber;
    settings.TimeoutMs = 300;
    auto window = std::make_unique<TformMenu>(ToolProfile::Lunor());
    window->Setup(settings.Protocol, settings);
    window->show();
    return window;
}

void tst_MenuMeter::identifiesAndEditsByKey()
{
    // The meter keeps the flow range as a whole number of thousandths: 12345 is shown as 12.345.
    // It is set before the window opens, so the known start value is there for whatever the window
    // reads.
    QVERIFY(m_sim->command(QStringLiteral("set %1 12345").arg(FlowRangeAddress)));
    const auto window = openWindow();
    // Firmware 106 is split after its first digit, giving 1 and 06, and the label's text begins
    // with a space.
    QCOMPARE(control<QLabel>(*window, "lblFW")->text(), QStringLiteral(" 1.06"));
    QCOMPARE(control<QLabel>(*window, "lblSerNo")->text(), QStringLiteral("1234567"));
    // The proprietary protocol has no backups; the tree fills the tab.
    QVERIFY(!control<QPushButton>(*window, "btnMenuBackLoad")->isVisible());
    QVERIFY(!control<QPushButton>(*window, "btnMenuBackSave")->isVisible());
    QVERIFY(!treeItem(*window, {"Password (user)"})->isExpanded());
    QVERIFY(treeItem(*window, {"Information"})->isExpanded());

    select(*window, {"Password (user)", "Measurement", "Flow range"});
    // The cast gives null when the selected item opened another kind of editor, and the check
    // below stops the test before the frame is used.
    auto *frame = qobject_cast<TframeKorvelValueEdit *>(window->CurrentEditor());
    QVERIFY(frame);
    QCOMPARE(control<QLabel>(*frame, "lblTitle")->text(), QStringLiteral("Flow range [l/s]"));
    frame->spbUp1Click(7); // 12.345 -> 12.355
    control<QPushButton>(*frame, "btnWrite")->click();
    QCOMPARE(control<QLabel>(*frame, "lblStatus")->text(), QStringLiteral("Write OK"));
    // Asks the simulator itself, not the window: one step on digit 7 is 10 in stored units, 12345
    // + 10 = 12355.
    QCOMPARE(m_sim->value(FlowRangeAddress), 12355);
}

void tst_MenuMeter::passwordFrame_data()
{
    QTest::addColumn<int>("stored"); // -1: the simulator's own 1111
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1111") << -1 << "1111" << true;
    // The entry keeps four characters, so 01111 becomes 0111, which differs from 1111 as text.
    QTest::newRow("01111 is cut to 0111") << -1 << "01111" << false;
    QTest::newRow("wrong") << -1 << "2222" << false;
    // The frame compares against the stored number padded to four digits: 123 becomes 0123, so the
    // padded entry is accepted and the bare 123 is refused.
    QTest::newRow("123 padded") << 123 << "0123" << true;
    QTest::newRow("123 unpadded") << 123 << "123" << false;
}

void tst_MenuMeter::passwordFrame()
{
    QFETCH(int, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    if (stored >= 0)
        QVERIFY(m_sim->command(QStringLiteral("set %1 %2").arg(PasswordUserAddress).arg(stored)));
    const auto window = openWindow();
    select(*window, {"Password (user)"});
    auto *frame = qobject_cast<TframeKorvelValuePasw *>(window->CurrentEditor());
    QVERIFY(frame);
    auto *entry = control<QLineEdit>(*frame, "eValue");
    QCOMPARE(entry->echoMode(), QLineEdit::Password);
    QTest::keyClicks(entry, typed);
    QCOMPARE(entry->text(), typed.left(4));
    // The refusal message comes up during the click, so its answer has to be queued before it.
    // Accepted rows queue nothing, and the texts() check below then expects an empty list.
    if (!accepted)
        m_fixture->dialogs().answer(TDialogKind::Plain, TAnswer::Ok);
    control<QPushButton>(*frame, "btnOK")->click();
    QCOMPARE(window->Authorized(1), accepted);
    QCOMPARE(treeItem(*window, {"Password (user)"})->isExpanded(), accepted);
    QCOMPARE(m_fixture->dialogs().texts(), accepted ? QStringList{} : QStringList{"Password is incorrect"});
    // The meter's password is not shown anywhere in the window.
    const QString secret = QString::number(stored >= 0 ? stored : 1111);
    // The serial number label is exempt because 1234567 happens to contain 123, the password
    // stored in two of the rows. The search uses the unpadded number, so a label showing 0123
    // would be caught as well.
    for (const QLabel *label : window->findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(secret) || label->objectName() == QLatin1String("lblSerNo"),
                 qPrintable(label->objectName()));
}

// The stored value is 123 in both rows, and the outcome is the reverse of the frame's: here the
// bare 123 is accepted and the padded 0123 is refused.
void tst_MenuMeter::passwordDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("123 unpadded") << "123" << true;
    QTest::newRow("123 padded") << "0123" << false;
}

// The dialog compares the stored value's plain decimal text.
void tst_MenuMeter::passwordDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QVERIFY(m_sim->command(QStringLiteral("set %1 123").arg(PasswordUserAddress)));
    const auto window = openWindow();
    if (!accepted)
        m_fixture->dialogs().answer(TDialogKind::Plain, TAnswer::Ok);
    QString caption;
    // Prepared before the tab change, because switching to tsTime is what brings the password
    // dialog up. The caption is filled in at that moment, so the variable must live until then.
    answerPasswordDialog({typed}, &caption);
    auto *tabs = control<QTabWidget>(*window, "pcMenu");
    tabs->setCurrentWidget(control<QWidget>(*window, "tsTime"));
    QCOMPARE(caption, QStringLiteral("Password (user)"));
    QCOMPARE(window->Authorized(1), accepted);
    // A refused password puts the window back on the menu tab instead of leaving the clock tab
    // showing.
    QCOMPARE(tabs->currentWidget(), accepted ? control<QWidget>(*window, "tsTime") : control<QWidget>(*window, "tsEdit"));
    QCOMPARE(m_fixture->dialogs().texts(), accepted ? QStringList{} : QStringList{"Incorrect password"});
}

void tst_MenuMeter::enterTab(TformMenu &window, const char *page)
{
    // QByteArray compares the characters; comparing the two plain pointers would compare
    // addresses. The real-time tab is left out because it opens without the user password.
    if (!window.Authorized(1) && QByteArray(page) != "tsOnline")
        answerPasswordDialog({"1111"});
    auto *tabs = control<QTabWidget>(window, "pcMenu");
    tabs->setCurrentWidget(control<QWidget>(window, page));
    // A failed check returns from this helper alone; the calling test records the failure but
    // carries on with its next line.
    QCOMPARE(tabs->currentWidget(), control<QWidget>(window, page));
}

void tst_MenuMeter::clockByFields()
{
    // The simulator from init() is already running, so it is stopped to take the fixed start time
    // as an argument. A fixed clock lets the test compare exact texts.
    m_sim->stop();
    m_sim->setArguments({QStringLiteral("--clock"), QStringLiteral("2026-03-20T10:11:12")});
    QVERIFY(m_sim->restart());
    const auto window = openWindow();
    enterTab(*window, "tsTime");
    auto *time = control<QLabel>(*window, "lblTime");
    control<QPushButton>(*window, "btnReadTime")->click();
    QCOMPARE(time->text(), QStringLiteral("10 : 11"));
    QCOMPARE(control<QLabel>(*window, "lblTimeMem")->text(), QStringLiteral("10 : 11"));
    // Hours up by one, minutes down by one, then written field by field and read back.
    for (QToolButton *arrow : window->findChildren<QToolButton *>()) {
        // A button without a tag property gives 0 here and is passed over. Tag 3 raises the hour
        // and tag -2 lowers the minute, which turns 10 : 11 into 11 : 10.
        const int tag = arrow->property("tag").toInt();
        if (tag == 3 || tag == -2)
            arrow->click();
    }
    QCOMPARE(time->text(), QStringLiteral("11 : 10"));
    control<QPushButton>(*window, "btnWriteTime")->click();
    QCOMPARE(control<QLabel>(*window, "lblTimeMem")->text(), QStringLiteral("11 : 10"));
    control<QPushButton>(*window, "btnReadTime")->click();
    QCOMPARE(time->text(), QStringLiteral("11 : 10"));

    // The user level is still open from the clock tab, so enterTab() prepares no second password
    // answer.
    enterTab(*window, "tsDate");
    auto *calendar = control<QCalendarWidget>(*window, "mxCalendar1");
    control<QPushButton>(*window, "btnReadDate")->click();
    QCOMPARE(control<QLabel>(*window, "lblDateMem")->text(), QStringLiteral("20 . 03 . 2026"));
    QCOMPARE(calendar->selectedDate(), QDate(2026, 3, 20));
    calendar->setSelectedDate(QDate(2027, 2, 28));
    control<QPushButton>(*window, "btnWriteDate")->click();
    // Moves the calendar away from the written date, so that finding 2027-02-28 after the read
    // shows it came from the meter and was not simply left selected.
    calendar->setSelectedDate(QDate(2030, 1, 1));
    control<QPushButton>(*window, "btnReadDate")->click();
    QCOMPARE(calendar->selectedDate(), QDate(2027, 2, 28));
    QCOMPARE(m_fixture->dialogs().texts(), QStringList{});
}

void tst_MenuMeter::realTimeKinds_data()
{
    QTest::addColumn<QString>("firmware");
    // 106 streams the kinds counted from 0, 107 from 1.
    QTest::newRow("106") << "106";
    QTest::newRow("107") << "107";
}

// The simulator streams 6.531 l/s at 21.5 degrees; its reverse total stays at 14.3 m3.
void tst_MenuMeter::realTimeKinds()
{
    QFETCH(QString, firmware);
    m_sim->stop();
    m_sim->setArguments({QStringLiteral("--firmware"), firmware, QStringLiteral("--stream-ms"), QStringLiteral("200")});
    QVERIFY(m_sim->restart());
    const auto window = openWindow();
    enterTab(*window, "tsOnline");
    auto *caption = control<QLabel>(*window, "Label12");
    auto *second = control<QLabel>(*window, "lblOnline2");
    // Waits for the first streamed values; the plain comparisons after it rely on the labels being
    // filled by then. The total is checked by its unit alone, while the reverse total further down
    // has a fixed value to compare.
    QTRY_COMPARE(control<QLabel>(*window, "lblOnline1")->text(), QStringLiteral("6.531 l/s"));
    QCOMPARE(control<QLabel>(*window, "lblOnline3")->text(), QStringLiteral("21.5 \u00b0C"));
    QCOMPARE(caption->text(), QStringLiteral("Total:"));
    QVERIFY(second->text().endsWith(QStringLiteral(" m3")));

    // The simulator takes the line's bytes in its own time.
    const auto streamedKind = [this] {
        // A failed command gives -1, so it cannot be mistaken for the 0 that means no stream.
        QString kind;
        return m_sim->command(QStringLiteral("stream"), &kind) ? kind.toInt() : -1;
    };
    auto *next = control<QToolButton>(*window, "SpeedButton8");
    // The caption changes with the click itself, but the value has to wait for the meter to stream
    // the new kind, hence the retrying comparisons on the second label.
    for (const char *expected : {"Aux:", "Flow+:", "Flow-:"}) {
        next->click();
        QCOMPARE(caption->text(), QLatin1String(expected));
    }
    QTRY_COMPARE(second->text(), QStringLiteral("14.300 m3"));
    next->click();
    QTRY_COMPARE(second->text(), QStringLiteral("21.5 \u00b0C"));
    QCOMPARE(caption->text(), QStringLiteral("Temp:"));
    next->click();
    QCOMPARE(caption->text(), QStringLiteral("Total:"));
    // This button steps backwards, and from Total, the first kind, it wraps round to Temp, the
    // last.
    control<QToolButton>(*window, "SpeedButton7")->click();
    QCOMPARE(caption->text(), QStringLiteral("Temp:"));
    // Counted from 1 in the order of the captions (Total, Aux, Flow+, Flow-, Temp), Temp is 5. The
    // simulator reports the same number for both firmware rows.
    QTRY_COMPARE(streamedKind(), 5);

    // Leaving the tab stops the stream: the menu tab's editors have the line to themselves.
    control<QTabWidget>(*window, "pcMenu")->setCurrentWidget(control<QWidget>(*window, "tsEdit"));
    QVERIFY(!control<QTimer>(*window, "OnlineTimer")->isActive());
    QTRY_COMPARE(streamedKind(), 0);
    QCOMPARE(m_fixture->dialogs().texts(), QStringList{});
}

void tst_MenuMeter::closeStopsTheStream_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("menu tab") << QByteArray("tsEdit");
    QTest::newRow("real-time tab") << QByteArray("tsOnline");
    QTest::newRow("clock tab") << QByteArray("tsTime");
}

// Whatever tab is shown, the close tells the meter to stop streaming, once.
void tst_MenuMeter::closeStopsTheStream()
{
    QFETCH(QByteArray, page);
    auto window = openWindow();
    enterTab(*window, page.constData());
    // Collects the meaning of sent frames and ignores the other kinds.
    struct TSent : TFrameObserver
    {
        QStringList Lines;
        void Frame(const TFrameLine &line) override
        {
            if (line.Kind == TFrameLine::Sent)
                Lines << line.Meaning;
        }
    } sent;
    // Installed after enterTab(), so frames sent while opening the window or changing the tab are
    // not counted. Install() hands back the previous observer.
    TFrameObserver *before = TFrameObserver::Install(&sent);
    window->close();
    // The previous observer must be back before the test returns: sent is destroyed before the
    // window, and a frame sent after that would reach a dead object.
    TFrameObserver::Install(before);
    const QStringList stops = sent.Lines.filter(QStringLiteral("online values at 0"));
    // Exactly one, so both a missing stop and a repeated one fail.
    QCOMPARE(stops.size(), 1);
    QCOMPARE(m_fixture->dialogs().texts(), QStringList{});
}

QTEST_MAIN(tst_MenuMeter)
#include "tst_MenuMeter.moc"
