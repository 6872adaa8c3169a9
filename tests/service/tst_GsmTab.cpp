/*
 * Tests the GSM tab of the service window, which holds three phone numbers and a group of event
 * settings, each with its own read and write buttons and status label. Values go in through the
 * simulator's registers or through the widgets and are checked at the opposite end. A phone number
 * is split over two registers: the last eight digits in the low one, the digits before them in the
 * high one. An event flag equals the index of the item chosen in its combo. Entering the tab reads
 * both groups, so registers and faults are set before or after that step depending on what a test
 * has to show.
 */
#include "ModemFixture.h"
#include "WindowProbe.h"

#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace R = ModemRegister;

// Qt Test calls the _data slots to fill the tables of the tests they are named after. Each test
// opens a new session, so register values and faults set by one are not relied on by another.
class tst_GsmTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void enteringReadsNumbersAndEvents();
    void writeNumbers_data();
    void writeNumbers();
    void typingTakesTheMarkAway();
    void abortedOperations_data();
    void abortedOperations();
    void writeEvents();
};

namespace {
// n counts from 1 as in the widget names, while the register arrays count from 0: phone 2 belongs
// to PhoneHigh[1] and PhoneLow[1].
QLineEdit *phone(const ModemSession &session, int n)
{
    return session.control<QLineEdit>(QStringLiteral("edtGSMPhone%1").arg(n));
}

QComboBox *combo(const ModemSession &session, const char *name)
{
    return session.control<QComboBox>(QLatin1String(name));
}

// The read or write runs inside click(), so its result can be checked as soon as this returns.
void press(const ModemSession &session, const QString &button)
{
    session.control<QPushButton>(button)->click();
}

// Each phone's registers set by hand: H, L.
bool setPhones(SimulatorProcess &sim, const QList<std::pair<int, int>> &phones)
{
    // The list may not be longer than the register arrays, as its index is used for both. The
    // first refused command ends the loop, and the false makes the caller's QVERIFY fail.
    for (int i = 0; i < phones.size(); ++i) {
        if (!sim.command(QStringLiteral("set %1 %2").arg(R::PhoneHigh[i]).arg(phones[i].first)) ||
            !sim.command(QStringLiteral("set %1 %2").arg(R::PhoneLow[i]).arg(phones[i].second)))
            return false;
    }
    return true;
}
} // namespace

void tst_GsmTab::initTestCase()
{
    // Keeps Qt from quitting the application when the window of one test closes while others are
    // still to run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_GsmTab::enteringReadsNumbersAndEvents()
{
    const ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    SimulatorProcess &sim = session.simulator;
    // The low part is padded to eight digits when a high part stands before it: 4206 and 3123456
    // give 4206 03123456. With a high part of 0 there is no padding, so 12345678 stays as it is,
    // and two zeros read as a single "0".
    QVERIFY(setPhones(sim, {{4206, 3123456}, {0, 12345678}, {0, 0}}));
    // In the order of R::Events: empty pipe, zero flow, error, then the two send settings. For the
    // first three, 1 means ON; for the send settings, 0 means "ON and OFF" and 1 means "only ON".
    const int flags[] = {1, 0, 1, 0, 1};
    for (int i = 0; i < 5; ++i)
        QVERIFY(sim.command(QStringLiteral("set %1 %2").arg(R::Events[i]).arg(flags[i])));
    QVERIFY(sim.command(QStringLiteral("set %1 30").arg(R::Interval)));
    session.enterTab(QStringLiteral("tsGSM"));

    QCOMPARE(phone(session, 1)->text(), QStringLiteral("420603123456"));
    QCOMPARE(phone(session, 2)->text(), QStringLiteral("12345678"));
    QCOMPARE(phone(session, 3)->text(), QStringLiteral("0"));
    QCOMPARE(combo(session, "cmbGSMEventEmptyPipe")->currentText(), QStringLiteral("ON"));
    QCOMPARE(combo(session, "cmbGSMEventZeroFlow")->currentText(), QStringLiteral("OFF"));
    QCOMPARE(combo(session, "cmbGSMEventError")->currentText(), QStringLiteral("ON"));
    QCOMPARE(combo(session, "cmbGSMSendEventEmptyPipe")->currentText(), QStringLiteral("ON and OFF"));
    QCOMPARE(combo(session, "cmbGSMSendEventZeroFlow")->currentText(), QStringLiteral("only ON"));
    QCOMPARE(session.control<QSpinBox>(QStringLiteral("seGSMInterval"))->value(), 30);
    QCOMPARE(session.text(QStringLiteral("lblGSMNumbersStatus")), QStringLiteral("Reading successfully"));
    QCOMPARE(session.text(QStringLiteral("lblGSMEventsStatus")), QStringLiteral("Reading successfully"));
    QVERIFY(!waitWindowShown());
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_GsmTab::writeNumbers_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<bool>>("red");
    QTest::addColumn<QList<int>>("registers"); // H and L of the three phones afterwards
    // Six different values, so a register overwritten or swapped by a refused write would show.
    const QList<int> before = {1, 2, 3, 4, 5, 6};
    // The sixteen digits fill both parts, 98765432 and 10987654. The eight digits of the second
    // number all go into the low register and leave the high one 0.
    QTest::newRow("three numbers") << QStringList{"420603123456", "12345678", "9876543210987654"}
                                   << QStringLiteral("Writed successfully") << QList<bool>{false, false, false}
                                   << QList<int>{4206, 3123456, 0, 12345678, 98765432, 10987654};
    // The registers cannot give leading zeros back; nothing is written, not even the good numbers.
    QTest::newRow("leading zeros") << QStringList{"420603123456", "0012345678", "5"}
                                   << QStringLiteral("Incorrect format") << QList<bool>{false, true, false}
                                   << before;
    // Two bad numbers in one row: both must turn red, so the check does not stop at the first one
    // it finds.
    QTest::newRow("letter and sign") << QStringList{"12a4", "777", "+420603123456"}
                                     << QStringLiteral("Incorrect format") << QList<bool>{true, false, true}
                                     << before;
    QTest::newRow("empty number") << QStringList{"1", "2", ""} << QStringLiteral("Incorrect format")
                                  << QList<bool>{false, false, true} << before;
}

void tst_GsmTab::writeNumbers()
{
    QFETCH(QStringList, typed);
    QFETCH(QList<bool>, red);
    QFETCH(QList<int>, registers);
    const ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    QVERIFY(setPhones(session.simulator, {{1, 2}, {3, 4}, {5, 6}}));
    session.enterTab(QStringLiteral("tsGSM"));
    // Taken before the write, while no field is marked, so the test does not depend on the colours
    // of the platform's style.
    const QColor normal = TextColour(*phone(session, 1));
    for (int n = 1; n <= 3; ++n)
        phone(session, n)->setText(typed.at(n - 1));
    press(session, QStringLiteral("btnGSMWriteNumbers"));

    QTEST(session.text(QStringLiteral("lblGSMNumbersStatus")), "status");
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(TextColour(*phone(session, n)), red.at(n - 1) ? QColor(Qt::red) : normal);
    // Gathered as H, L, H, L, H, L to match the order of the registers column.
    QList<int> after;
    for (int i = 0; i < 3; ++i)
        after << session.simulator.value(R::PhoneHigh[i]) << session.simulator.value(R::PhoneLow[i]);
    QCOMPARE(after, registers);

    // What was written reads back as it was typed.
    press(session, QStringLiteral("btnGSMReadNumbers"));
    // After a refused write the read brings back the old registers, for example 1 and 2 as
    // 100000002, so the typed texts are compared only when the write was accepted.
    if (!red.contains(true)) {
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(phone(session, n)->text(), typed.at(n - 1));
    }
    QVERIFY(dialogs.calls().isEmpty());
}

void tst_GsmTab::typingTakesTheMarkAway()
{
    const ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    session.enterTab(QStringLiteral("tsGSM"));
    QLineEdit *edit = phone(session, 2);
    const QColor normal = TextColour(*edit);
    edit->setText(QStringLiteral("12x"));
    press(session, QStringLiteral("btnGSMWriteNumbers"));
    QCOMPARE(TextColour(*edit), QColor(Qt::red));
    // setText leaves the cursor at the end, so Backspace removes the "x". It is sent as a key
    // because the mark has to go when the user edits the field.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(TextColour(*edit), normal);
    // The sixteen digits of the rule are the eight that each of the two registers holds.
    QCOMPARE(session.control<QLabel>(QStringLiteral("lblGSMPhoneRule"))->text(),
             QStringLiteral("Digits only, without a leading zero, at most 16 digits"));
}

void tst_GsmTab::abortedOperations_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("silentAt");
    QTest::addColumn<QString>("statusLabel");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    // Each row silences a register that is not the first of its group, so the operation has
    // already begun when it is aborted. For a read, the box and the status label have different
    // texts; for a write they are the same.
    QTest::newRow("read numbers") << QStringLiteral("btnGSMReadNumbers") << R::PhoneLow[1]
                                  << QStringLiteral("lblGSMNumbersStatus") << QStringLiteral("Reading error")
                                  << QStringLiteral("Reading failed");
    QTest::newRow("write numbers") << QStringLiteral("btnGSMWriteNumbers") << R::PhoneHigh[2]
                                   << QStringLiteral("lblGSMNumbersStatus") << QStringLiteral("Write error")
                                   << QStringLiteral("Write error");
    QTest::newRow("read events") << QStringLiteral("btnGSMReadEvents") << R::Interval
                                 << QStringLiteral("lblGSMEventsStatus") << QStringLiteral("Reading error")
                                 << QStringLiteral("Reading failed");
    QTest::newRow("write events") << QStringLiteral("btnGSMWriteEvents") << R::Events[2]
                                  << QStringLiteral("lblGSMEventsStatus") << QStringLiteral("Write error")
                                  << QStringLiteral("Write error");
}

// The Abort/Retry box is the only message; the status says the rest.
void tst_GsmTab::abortedOperations()
{
    QFETCH(QString, button);
    QFETCH(int, silentAt);
    QFETCH(QString, statusLabel);
    QFETCH(QString, message);
    ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    session.enterTab(QStringLiteral("tsGSM"));
    // Set only after the tab is entered, because entering reads these registers too and would open
    // the box before the button is pressed. The write rows send back what that read put into the
    // fields.
    QVERIFY(session.simulator.fault(QStringLiteral("silent@%1").arg(silentAt)));
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    press(session, button);
    QCOMPARE(dialogs.texts(), QStringList{message});
    QTEST(session.text(statusLabel), "status");
    QVERIFY(!waitWindowShown());
}

// A flag the combo has no item for stays in the meter as it was.
void tst_GsmTab::writeEvents()
{
    const ScriptedDialogs dialogs;
    ModemSession session;
    QVERIFY(session.start());
    // The combo offers items for 0 and 1, so 7 selects nothing and the index becomes -1. The write
    // has to skip this flag; sending the index would lose the 7.
    QVERIFY(session.simulator.command(QStringLiteral("set %1 7").arg(R::Events[1])));
    session.enterTab(QStringLiteral("tsGSM"));
    QCOMPARE(combo(session, "cmbGSMEventZeroFlow")->currentIndex(), -1);
    combo(session, "cmbGSMEventEmptyPipe")->setCurrentIndex(1);
    combo(session, "cmbGSMEventError")->setCurrentIndex(0);
    combo(session, "cmbGSMSendEventEmptyPipe")->setCurrentIndex(1);
    combo(session, "cmbGSMSendEventZeroFlow")->setCurrentIndex(0);
    session.control<QSpinBox>(QStringLiteral("seGSMInterval"))->setValue(120);
    press(session, QStringLiteral("btnGSMWriteEvents"));

    QCOMPARE(session.text(QStringLiteral("lblGSMEventsStatus")), QStringLiteral("Writed successfully"));
    QList<int> flags;
    for (int address : R::Events)
        flags << session.simulator.value(address);
    // The extra parentheses are needed because the macro would otherwise split the list at its
    // commas. The 7 in second place is the skipped flag, and the values around it are the indexes
    // chosen above.
    QCOMPARE(flags, (QList<int>{1, 7, 0, 1, 0}));
    QCOMPARE(session.simulator.value(R::Interval), 120);
    QVERIFY(dialogs.calls().isEmpty());
}

QTEST_MAIN(tst_GsmTab)
#include "tst_GsmTab.moc"
