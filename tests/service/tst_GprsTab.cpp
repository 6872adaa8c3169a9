/*
 * Drives the GPRS tab of the service window against a simulated meter and checks both ends: what
 * the widgets show and what the registers hold. A test opens its own ModemSession, prepares
 * registers or faults through the session's simulator, and enters the tab, which by itself starts
 * a read. Button presses then start further reads and writes, and the status label tells how each
 * one ended. ScriptedDialogs records the message boxes and supplies prepared answers, so a test
 * can demand exactly one box or none at all. Registers changed after entering the tab differ from
 * the fields, which shows whether a write reached them.
 */
#include "ModemFixture.h"
#include "WindowProbe.h"

#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace R = ModemRegister;

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data first
// to get the rows for its test. The class has no data members, so nothing carries over from one
// test to the next through it.
class tst_GprsTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void enteringReadsTheMeter_data();
    void enteringReadsTheMeter();
    void secretsAreMasked();
    void abortedReadShowsFailure();
    void writeThenRead();
    void abortedWriteShowsFailure();
    void refusesWhatTheMeterCannotTake_data();
    void refusesWhatTheMeterCannotTake();
    void busyWindowIgnoresPressesAndDefersClose();

private:
    // click() runs the connected handler before it returns, so callers can check labels and
    // registers on the next line. The name must be the button's object name.
    void press(ModemSession &session, const char *button) const
    {
        session.control<QPushButton>(QLatin1String(button))->click();
    }
};

void tst_GprsTab::initTestCase()
{
    // Sessions open and close windows within one process. Without this, closing the last window
    // would make Qt ask the application to quit while later tests still need it.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_GprsTab::enteringReadsTheMeter_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("state");
    QTest::newRow("modem present") << 1 << QColor(0, 128, 0) << QStringLiteral("Modem present");
    QTest::newRow("no modem") << 0 << QColor(192, 192, 192) << QStringLiteral("Modem absent");
}

void tst_GprsTab::enteringReadsTheMeter()
{
    QFETCH(int, present);
    const ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    SimulatorProcess &sim = session.simulator;
    // Texts two characters a register, the first in the low byte.
    QVERIFY(sim.command(QStringLiteral("set %1 0x6F6C6568").arg(R::Gateway))); // "helo"
    // One set command fills two registers, four characters, so the next part of the text starts at
    // Gateway + 2. The zero there ends the text after "helo"; otherwise old characters could
    // follow it.
    QVERIFY(sim.command(QStringLiteral("set %1 0").arg(R::Gateway + 2)));
    QVERIFY(sim.command(QStringLiteral("set %1 0x00006975").arg(R::User)));     // "ui"
    QVERIFY(sim.command(QStringLiteral("set %1 0x00003231").arg(R::Password))); // "12"
    QVERIFY(sim.command(QStringLiteral("set %1 2101").arg(R::Port)));
    QVERIFY(sim.command(QStringLiteral("set %1 4321").arg(R::Pin)));
    // 192 * 2^24 + 168 * 2^16 + 1 * 2^8 + 20
    QVERIFY(sim.command(QStringLiteral("set %1 3232235796").arg(R::RemoteIp)));
    QVERIFY(sim.command(QStringLiteral("set %1 %2").arg(R::Present).arg(present)));

    // The PIN comes late: meanwhile the wait window stands with the port read.
    QVERIFY(sim.fault(QStringLiteral("late:150@%1*1").arg(R::Pin)));
    // The fault is set before the tab is entered because entering starts the read at once. The
    // wait window is gone when enterTab returns, so its texts have to be collected while the
    // lambda runs.
    const QStringList waits = session.waitsDuring([&] { session.enterTab(QStringLiteral("tsGPRS")); });
    QVERIFY2(waits.contains(QStringLiteral("Please wait... 60")), qPrintable(waits.join(u',')));

    QCOMPARE(session.control<QLineEdit>(QStringLiteral("edtGPRS_Gateway"))->text(), QStringLiteral("helo"));
    QCOMPARE(session.control<QLineEdit>(QStringLiteral("edtGPRS_User"))->text(), QStringLiteral("ui"));
    QCOMPARE(session.control<QLineEdit>(QStringLiteral("edtGPRS_Password"))->text(), QStringLiteral("12"));
    QCOMPARE(session.control<QSpinBox>(QStringLiteral("seGPRS_Port"))->value(), 2101);
    QCOMPARE(session.control<QLineEdit>(QStringLiteral("seGPRS_PIN"))->text(), QStringLiteral("4321"));
    QCOMPARE(session.text(QStringLiteral("lblGPRS_IPaddress")), QStringLiteral("192.168.1.20"));
    QCOMPARE(session.text(QStringLiteral("lblGPRS_Status")), QStringLiteral("Reading successfully"));
    const auto *shape = session.control<QLabel>(QStringLiteral("shpGPRS_Status"));
    // QTEST compares with the column of the current row, so the same body checks the green circle
    // for a present modem and the grey one for an absent modem.
    QTEST(CircleColour(*shape), "colour");
    QTEST(shape->accessibleName(), "state");
    QVERIFY(!waitWindowShown());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_GprsTab::secretsAreMasked()
{
    // The tab is not entered here, so the labels still hold their starting texts and the masking
    // is checked before any read.
    ModemSession session;
    QVERIFY(session.start());
    QCOMPARE(session.control<QLineEdit>(QStringLiteral("edtGPRS_Password"))->echoMode(), QLineEdit::Password);
    QCOMPARE(session.control<QLineEdit>(QStringLiteral("seGPRS_PIN"))->echoMode(), QLineEdit::Password);
    QCOMPARE(session.text(QStringLiteral("lblGPRS_IPaddress")), QStringLiteral("- not read -"));
    QCOMPARE(session.text(QStringLiteral("lblGPRS_Status")), QStringLiteral("unknown status"));
}

// The Abort/Retry box is the only message; the tab shows the failure itself.
void tst_GprsTab::abortedReadShowsFailure()
{
    ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    QVERIFY(session.simulator.fault(QStringLiteral("silent@%1").arg(R::Pin)));
    // The answer has to be queued before the read starts, since the box opens inside enterTab.
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    session.enterTab(QStringLiteral("tsGPRS"));

    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Reading error")});
    QCOMPARE(session.text(QStringLiteral("lblGPRS_Status")), QStringLiteral("Reading failed"));
    // The address label is emptied by a failed read; it does not go back to the "- not read -" it
    // shows before the first one.
    QCOMPARE(session.text(QStringLiteral("lblGPRS_IPaddress")), QString());
    const auto *shape = session.control<QLabel>(QStringLiteral("shpGPRS_Status"));
    QCOMPARE(CircleColour(*shape), QColor(255, 0, 0));
    QCOMPARE(shape->accessibleName(), QStringLiteral("Modem state not read"));
    QVERIFY(!waitWindowShown());
}

void tst_GprsTab::writeThenRead()
{
    const ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    session.enterTab(QStringLiteral("tsGPRS"));
    session.control<QLineEdit>(QStringLiteral("edtGPRS_Gateway"))->setText(QStringLiteral("apn.example"));
    session.control<QLineEdit>(QStringLiteral("edtGPRS_User"))->setText(QStringLiteral("AB"));
    session.control<QLineEdit>(QStringLiteral("edtGPRS_Password"))->setText(QStringLiteral("secret"));
    session.control<QSpinBox>(QStringLiteral("seGPRS_Port"))->setValue(5021);
    session.control<QLineEdit>(QStringLiteral("seGPRS_PIN"))->setText(QStringLiteral("9876"));
    press(session, "btnGPRS_Write");

    QCOMPARE(session.text(QStringLiteral("lblGPRS_Status")), QStringLiteral("GPRS setting writed successfully"));
    SimulatorProcess &sim = session.simulator;
    QCOMPARE(sim.value(R::User), 0x4241); // "AB", then zero padding
    // The first character sits in the lowest byte: 0x61 is "a", 0x70 "p", 0x6E "n" and 0x2E the
    // dot. The value covers only the first four characters of the gateway; the read further down
    // checks the whole text.
    QCOMPARE(sim.value(R::Gateway), 0x2E6E7061); // "apn."
    QCOMPARE(sim.value(R::Port), 5021);
    QCOMPARE(sim.value(R::Pin), 9876);

    // With the field emptied, "apn.example" can only come back from the meter.
    session.control<QLineEdit>(QStringLiteral("edtGPRS_Gateway"))->clear();
    press(session, "btnGPRS_Read");
    QCOMPARE(session.control<QLineEdit>(QStringLiteral("edtGPRS_Gateway"))->text(), QStringLiteral("apn.example"));
    QCOMPARE(session.control<QLineEdit>(QStringLiteral("edtGPRS_Password"))->text(), QStringLiteral("secret"));
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_GprsTab::abortedWriteShowsFailure()
{
    ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    session.enterTab(QStringLiteral("tsGPRS"));
    // Set after the tab has read the PIN, so the field still holds the earlier value. If the write
    // went on past the silent password, it would replace 77; finding 77 at the end shows that the
    // password goes out before the PIN and that Abort stops the rest.
    QVERIFY(session.simulator.command(QStringLiteral("set %1 77").arg(R::Pin)));
    QVERIFY(session.simulator.fault(QStringLiteral("silent@%1").arg(R::Password)));
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    press(session, "btnGPRS_Write");

    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Write error")});
    QCOMPARE(session.text(QStringLiteral("lblGPRS_Status")), QStringLiteral("GPRS setting writed failed"));
    QCOMPARE(session.simulator.value(R::Pin), 77);
}

void tst_GprsTab::refusesWhatTheMeterCannotTake_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    // One byte a character on the wire.
    QTest::newRow("gateway outside Latin-1") << QStringLiteral("edtGPRS_Gateway") << QStringLiteral("int\u0159net");
    QTest::newRow("empty PIN") << QStringLiteral("seGPRS_PIN") << QString();
}

void tst_GprsTab::refusesWhatTheMeterCannotTake()
{
    QFETCH(QString, edit);
    QFETCH(QString, text);
    const ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    session.enterTab(QStringLiteral("tsGPRS"));
    // A marker in the meter that the tab has not read. It must survive in both rows, so an empty
    // PIN also has to be found before the gateway is sent: the fields are checked before the first
    // write.
    QVERIFY(session.simulator.command(QStringLiteral("set %1 0x4241").arg(R::Gateway)));
    QLineEdit *field = session.control<QLineEdit>(edit);
    const QColor normal = TextColour(*field);
    field->setText(text);
    press(session, "btnGPRS_Write");

    QCOMPARE(session.text(QStringLiteral("lblGPRS_Status")), QStringLiteral("Incorrect format"));
    QCOMPARE(TextColour(*field), QColor(Qt::red));
    QCOMPARE(session.simulator.value(R::Gateway), 0x4241);
    // Typing alone takes the red away, not a renewed check: in the gateway row the text still
    // contains the character that was refused.
    QTest::keyClicks(field, QStringLiteral("1"));
    QCOMPARE(TextColour(*field), normal);
}

// While the meter answers late, a second press does nothing and a close waits for the end of the
// read; then the window closes and locks the user level again.
void tst_GprsTab::busyWindowIgnoresPressesAndDefersClose()
{
    const ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    session.enterTab(QStringLiteral("tsGPRS"));
    QCOMPARE(session.simulator.value(R::UserPassword), 1);
    QVERIFY(session.simulator.command(QStringLiteral("set %1 0x4241").arg(R::Gateway)));
    QVERIFY(session.simulator.fault(QStringLiteral("late:200@%1*1").arg(R::Gateway)));

    // Both starting values would fail the checks below, so the test cannot pass if the timer never
    // fires.
    QString statusDuringSecondPress = QStringLiteral("not pressed");
    bool closedAtOnce = true;
    // The timer fires at 100 ms, halfway through the 200 ms delay, while the read started below is
    // still inside press(). That works because the read keeps handling events as it waits. The
    // lambda may use the locals by reference since it runs before this function ends.
    QTimer::singleShot(100, session.window.get(), [&] {
        press(session, "btnGPRS_Read");
        press(session, "btnGPRS_Write");
        statusDuringSecondPress = session.text(QStringLiteral("lblGPRS_Status"));
        closedAtOnce = session.window->close();
    });
    session.control<QLineEdit>(QStringLiteral("edtGPRS_Gateway"))->clear();
    press(session, "btnGPRS_Read");

    // The running read has already emptied the status, and neither of the extra presses put a text
    // there.
    QCOMPARE(statusDuringSecondPress, QString());
    QVERIFY(!closedAtOnce);
    QCOMPARE(session.text(QStringLiteral("lblGPRS_Status")), QStringLiteral("Reading successfully"));
    QCOMPARE(session.control<QLineEdit>(QStringLiteral("edtGPRS_Gateway"))->text(), QStringLiteral("AB"));
    // The postponed close comes through the event loop after the read, so it is waited for and not
    // checked at once.
    QTRY_VERIFY(!session.window->isVisible());
    QCOMPARE(session.simulator.value(R::UserPassword), 0);
}

QTEST_MAIN(tst_GprsTab)
#include "tst_GprsTab.moc"
