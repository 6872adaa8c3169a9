/*
 * Checks reading and writing of the modem settings, phone numbers and event flags over a Modbus
 * link to a simulated Varnex meter. One simulator and one link serve the whole class, so register
 * values carry over from test to test, while init clears the faults before each. Tests reach the
 * meter by two routes: through the operations under test, and directly through the simulator,
 * which sets or reads registers behind the link's back. The tables of operations run the same
 * progress and abort checks over several reads and writes.
 */
#include "support/ScriptedDialogs.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"

#include "link/MyModbus.h"
#include "model/AddressMap.h"
#include "model/Errors.h"
#include "operations/GsmSettings.h"

#include <QTest>
#include <memory>

// The modem's registers of the Varnex 2139 address map, 0-based as the simulator is asked.
namespace {
// The text fields lie back to back: 64 characters at two per register take 32 registers, 2650 to
// 2681, and User starts at 2682. Its 12 characters take six, up to Password at 2688.
constexpr int Gateway = 2650;
constexpr int User = 2682;
constexpr int Password = 2688;
// Numbers take two registers each, which is why Port and Pin, like the phone parts below, lie two
// addresses apart.
constexpr int Port = 2640;
constexpr int Pin = 2642;
constexpr int Present = 1015;
constexpr int RemoteIp = 1021;
constexpr int Phone1High = 2620;
constexpr int Phone1Low = 2622;
constexpr int Phone3Low = 2630;
// The first of five event flags, two registers apart, 2600 to 2608; the interval follows at 2610.
constexpr int EmptyPipe = 2600;
constexpr int Interval = 2610;

// The address map counts its registers from 1.
std::vector<TAddressEntry> modemRegisters()
{
    return {{QStringLiteral("GSM_GATEWAY0"), Gateway + 1},
            {QStringLiteral("GSM_USER0"), User + 1},
            {QStringLiteral("GSM_PASSWORD0"), Password + 1},
            {QStringLiteral("GSM_PORT"), Port + 1},
            {QStringLiteral("GSM_PIN"), Pin + 1},
            {QStringLiteral("GSM_PRESSENT"), Present + 1},
            {QStringLiteral("GSM_PHONE_1_H"), 2621},
            {QStringLiteral("GSM_PHONE_1_L"), 2623},
            {QStringLiteral("GSM_PHONE_2_H"), 2625},
            {QStringLiteral("GSM_PHONE_2_L"), 2627},
            {QStringLiteral("GSM_PHONE_3_H"), 2629},
            {QStringLiteral("GSM_PHONE_3_L"), 2631},
            {QStringLiteral("GSM_EMPTY_PIPE"), 2601},
            {QStringLiteral("GSM_ZERO_FLOW"), 2603},
            {QStringLiteral("GSM_ERROR_DETECT"), 2605},
            {QStringLiteral("GSM_EMPTY_PIPE_SEND"), 2607},
            {QStringLiteral("GSM_ZERO_FLOW_SEND"), 2609},
            {QStringLiteral("GSM_DATA_INTERVAL"), Interval + 1}};
}

using TOperation = std::function<bool(const TModemAccess &, const TProgress &)>;
} // namespace
// Lets the tables hold an operation as a column, so one test body can run them in turn.
Q_DECLARE_METATYPE(TOperation)

class tst_GsmSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void splitPhone_data();
    void splitPhone();
    void formatPhone_data();
    void formatPhone();
    void gprsWriteThenRead_data();
    void gprsWriteThenRead();
    void gprsReadsTheMeter_data();
    void gprsReadsTheMeter();
    void phonesWriteThenRead();
    void eventsWriteThenRead();
    void gauges_data();
    void gauges();
    void abortEndsTheOperation_data();
    void abortEndsTheOperation();
    void retryRepeatsTheStep();
    void unknownKeyStopsBeforeAnyTraffic();

private:
    // Valid between initTestCase and cleanupTestCase, as it dereferences m_link.
    TModemAccess access() { return {*m_link, m_map, pkModbusRtu}; }

    // Declared before m_link, so that the link would also be destroyed first if cleanupTestCase
    // did not run.
    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<TMyModbus> m_link;
    TAddressMap m_map = TAddressMap::FromRegisters(modemRegisters());
};

void tst_GsmSettings::initTestCase()
{
    m_simulator = std::make_unique<SimulatorProcess>(TToolKind::Varnex);
    // The firmware has to fit the register numbers above, which belong to this address map.
    m_simulator->setArguments({QStringLiteral("--firmware"), QStringLiteral("2139")});
    // The simulator has to be running before the link can open its port. If a check fails here,
    // QTest does not run the test functions.
    QVERIFY(m_simulator->startSerial(1));
    m_link = std::make_unique<TMyModbus>(TToolKind::Varnex);
    QVERIFY(OpenSerialLink(*m_link));
}

void tst_GsmSettings::cleanupTestCase()
{
    // The link goes first, while the simulator at its other end still exists.
    m_link.reset();
    m_simulator.reset();
}

void tst_GsmSettings::init()
{
    // Runs before each data row too, so a register silenced by one abort row does not answer for
    // the next.
    QVERIFY(m_simulator->clearFaults());
}

void tst_GsmSettings::splitPhone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    // The last eight digits form the low part, so 4206|03123456 gives 4206 and 3123456. The zero
    // in front of the low part is lost here and put back by FormatPhone.
    QTest::newRow("12 digits") << QStringLiteral("420603123456") << true << 4206 << 3123456;
    QTest::newRow("8 digits") << QStringLiteral("12345678") << true << 0 << 12345678;
    QTest::newRow("3 digits") << QStringLiteral("123") << true << 0 << 123;
    // The one number that may start with a zero, as it reads back unchanged.
    QTest::newRow("zero") << QStringLiteral("0") << true << 0 << 0;
    QTest::newRow("zeros in the low part") << QStringLiteral("100000000") << true << 1 << 0;
    // The longest number taken: eight digits in each part. One more would need nine digits in the
    // high part.
    QTest::newRow("16 digits") << QStringLiteral("9876543210987654") << true << 98765432 << 10987654;
    QTest::newRow("17 digits") << QStringLiteral("98765432109876543") << false << -1 << -1;
    // Leading zeros are refused because the registers hold numbers: 0123 would come back as 123.
    QTest::newRow("leading zero, short") << QStringLiteral("0123") << false << -1 << -1;
    QTest::newRow("two leading zeros, 10 digits") << QStringLiteral("0012345678") << false << -1 << -1;
    QTest::newRow("international prefix") << QStringLiteral("00420603123456") << false << -1 << -1;
    QTest::newRow("two zeros") << QStringLiteral("00") << false << -1 << -1;
    QTest::newRow("empty") << QString() << false << -1 << -1;
    QTest::newRow("plus") << QStringLiteral("+420603123456") << false << -1 << -1;
    QTest::newRow("minus") << QStringLiteral("-5") << false << -1 << -1;
    QTest::newRow("blank") << QStringLiteral("420 603") << false << -1 << -1;
    // The third character is a capital letter O, not a zero.
    QTest::newRow("letter") << QStringLiteral("42O603") << false << -1 << -1;
    // Arabic-Indic digits, which Unicode counts as digits too; the check has to accept 0 to 9
    // alone.
    QTest::newRow("other script's digits") << QStringLiteral("\u0661\u0662\u0663") << false << -1 << -1;
}

void tst_GsmSettings::splitPhone()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    // The refused rows expect -1 in both, so this start value proves that a refusal leaves the
    // outputs untouched.
    int32_t high = -1;
    int32_t low = -1;
    QCOMPARE(SplitPhone(text, high, low), taken);
    QTEST(int(high), "high");
    QTEST(int(low), "low");
}

void tst_GsmSettings::formatPhone_data()
{
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::addColumn<QString>("text");
    QTest::newRow("no high part") << 0 << 12345678 << QStringLiteral("12345678");
    // Without padding to eight digits, 4206 and 3123456 would join to 42063123456 and lose a
    // digit.
    QTest::newRow("low part padded") << 4206 << 3123456 << QStringLiteral("420603123456");
    // A high part below zero counts as absent, just as 0 does.
    QTest::newRow("negative high part") << -1 << 5 << QStringLiteral("5");
    // With a high part present, even a low part of 0 is written as eight zeros.
    QTest::newRow("low part zero") << 1 << 0 << QStringLiteral("100000000");
    QTest::newRow("empty number") << 0 << 0 << QStringLiteral("0");
}

void tst_GsmSettings::formatPhone()
{
    QFETCH(int, high);
    QFETCH(int, low);
    QTEST(FormatPhone(high, low), "text");
}

void tst_GsmSettings::gprsWriteThenRead_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("gatewayRead");
    QTest::addColumn<QString>("userRead");
    QTest::addColumn<QString>("passwordRead");
    const QString gateway64 = QStringLiteral("apn.").repeated(16);
    const QString twelve = QStringLiteral("abcdefghijkl");
    QTest::newRow("short texts") << QStringLiteral("internet") << QStringLiteral("gprs") << QStringLiteral("pw")
                                 << QStringLiteral("internet") << QStringLiteral("gprs") << QStringLiteral("pw");
    QTest::newRow("full fields") << gateway64 << twelve << twelve << gateway64 << twelve << twelve;
    // Text beyond a field is cut off, not refused. An uncut gateway would run on into the user
    // name's registers, as the fields adjoin.
    QTest::newRow("longer than the fields") << gateway64 + QStringLiteral("xyz") << twelve + QStringLiteral("m")
                                            << twelve + QStringLiteral("n") << gateway64 << twelve << twelve;
    // Runs after rows that filled the same registers, so it also shows that an empty text clears
    // the old one.
    QTest::newRow("empty texts") << QString() << QString() << QString() << QString() << QString() << QString();
}

void tst_GsmSettings::gprsWriteThenRead()
{
    QFETCH(QString, gateway);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const ScriptedDialogs dialogs;
    const TGprsSettings written{gateway, user, password, 2101, 4321};
    // The empty braces pass no progress callback, which the operations have to accept.
    QVERIFY(WriteGprsSettings(access(), written, {}));
    // Looked up in the simulator itself, so that a write and a read which are wrong in the same
    // way cannot hide each other.
    QCOMPARE(m_simulator->value(Port), 2101);
    QCOMPARE(m_simulator->value(Pin), 4321);

    TGprsState state;
    QVERIFY(ReadGprsSettings(access(), state, {}));
    QTEST(state.Settings.Gateway, "gatewayRead");
    QTEST(state.Settings.User, "userRead");
    QTEST(state.Settings.Password, "passwordRead");
    QCOMPARE(state.Settings.Port, 2101);
    QCOMPARE(state.Settings.Pin, 4321);
}

void tst_GsmSettings::gprsReadsTheMeter_data()
{
    QTest::addColumn<QString>("ipRegister");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("present");
    QTest::addColumn<bool>("modem");
    // 192 * 2^24 + 168 * 2^16 + 1 * 2^8 + 20
    QTest::newRow("modem present") << QStringLiteral("3232235796") << QStringLiteral("192.168.1.20") << 1 << true;
    // Byte by byte from the top: 0x0A is 10, 0x40 is 64, then 3 and 7.
    QTest::newRow("no modem") << QStringLiteral("0x0A400307") << QStringLiteral("10.64.3.7") << 0 << false;
    // Of the values tried, just 1 means that a modem is there; 2 is reported as no modem.
    QTest::newRow("unknown presence") << QStringLiteral("0") << QStringLiteral("0.0.0.0") << 2 << false;
}

// The texts lie in the registers two characters each, the first in the low byte.
void tst_GsmSettings::gprsReadsTheMeter()
{
    QFETCH(QString, ipRegister);
    QFETCH(int, present);
    const ScriptedDialogs dialogs;
    QVERIFY(m_simulator->command(QStringLiteral("set %1 %2").arg(RemoteIp).arg(ipRegister)));
    QVERIFY(m_simulator->command(QStringLiteral("set %1 %2").arg(Present).arg(present)));
    // From the lowest byte up, 68 65 6C 6F are the letters h, e, l, o.
    QVERIFY(m_simulator->command(QStringLiteral("set %1 0x6F6C6568").arg(Gateway))); // "helo"
    // A zero right after the four letters ends the text; what earlier tests left further on must
    // not show.
    QVERIFY(m_simulator->command(QStringLiteral("set %1 0").arg(Gateway + 2)));
    QVERIFY(m_simulator->command(QStringLiteral("set %1 0x00006975").arg(User))); // "ui"
    // The low half holds 41 and 00, an A and the end. The 42 in the high half is a B behind that
    // end and has to be dropped.
    QVERIFY(m_simulator->command(QStringLiteral("set %1 0x00420041").arg(Password))); // "A", then stops

    TGprsState state;
    QVERIFY(ReadGprsSettings(access(), state, {}));
    QCOMPARE(state.Settings.Gateway, QStringLiteral("helo"));
    QCOMPARE(state.Settings.User, QStringLiteral("ui"));
    QCOMPARE(state.Settings.Password, QStringLiteral("A"));
    QTEST(FormatIpAddress(state.RemoteIp), "ip");
    QTEST(state.ModemPresent, "modem");
}

void tst_GsmSettings::phonesWriteThenRead()
{
    const ScriptedDialogs dialogs;
    // The second number has no high part and the third fills both, so the parts cannot be swapped
    // or dropped unnoticed.
    const TGsmPhones phones = {TGsmPhone{4206, 3123456}, TGsmPhone{0, 12345678}, TGsmPhone{98765432, 10987654}};
    QVERIFY(WriteGsmPhones(access(), phones, {}));
    QCOMPARE(m_simulator->value(Phone1High), 4206);
    QCOMPARE(m_simulator->value(Phone1Low), 3123456);
    QCOMPARE(m_simulator->value(Phone3Low), 10987654);

    TGsmPhones read;
    QVERIFY(ReadGsmPhones(access(), read, {}));
    QVERIFY(read == phones);
    QCOMPARE(FormatPhone(read[0].High, read[0].Low), QStringLiteral("420603123456"));
}

void tst_GsmSettings::eventsWriteThenRead()
{
    const ScriptedDialogs dialogs;
    // Five flags, then the interval. They are mixed so that a shift by one place would show.
    const TGsmEvents events{{1, 0, 1, 1, 0}, 45};
    QVERIFY(WriteGsmEvents(access(), events, {}));
    QCOMPARE(m_simulator->value(EmptyPipe), 1);
    // The second flag, two registers on, is 0 while its neighbours are 1.
    QCOMPARE(m_simulator->value(EmptyPipe + 2), 0);
    QCOMPARE(m_simulator->value(Interval), 45);

    TGsmEvents read;
    QVERIFY(ReadGsmEvents(access(), read, {}));
    QVERIFY(read == events);
}

void tst_GsmSettings::gauges_data()
{
    QTest::addColumn<TOperation>("operation");
    QTest::addColumn<QList<int>>("gauges");
    // The lists give the exact percentages in order. Reading reports seven steps to the five of
    // writing, as it also fetches the remote address and the modem's presence.
    QTest::newRow("GPRS read") << TOperation([](const TModemAccess &m, const TProgress &p) {
        TGprsState state;
        return ReadGprsSettings(m, state, p);
    }) << QList<int>{15, 30, 45, 60, 75, 90, 100};
    QTest::newRow("GPRS write") << TOperation([](const TModemAccess &m, const TProgress &p) {
        return WriteGprsSettings(m, TGprsSettings{}, p);
    }) << QList<int>{15, 30, 45, 60, 100};
    QTest::newRow("phones read") << TOperation([](const TModemAccess &m, const TProgress &p) {
        TGsmPhones phones;
        return ReadGsmPhones(m, phones, p);
    }) << QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 100};
    QTest::newRow("phones write") << TOperation([](const TModemAccess &m, const TProgress &p) {
        return WriteGsmPhones(m, TGsmPhones{}, p);
    }) << QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 100};
    QTest::newRow("events read") << TOperation([](const TModemAccess &m, const TProgress &p) {
        TGsmEvents events;
        return ReadGsmEvents(m, events, p);
    }) << QList<int>{15, 30, 45, 60, 75, 100};
    QTest::newRow("events write") << TOperation([](const TModemAccess &m, const TProgress &p) {
        return WriteGsmEvents(m, TGsmEvents{}, p);
    }) << QList<int>{15, 30, 45, 60, 75, 100};
}

void tst_GsmSettings::gauges()
{
    QFETCH(TOperation, operation);
    const ScriptedDialogs dialogs;
    QList<int> gauges;
    // The callback fills the local list by reference, so the list is complete once the operation
    // returns.
    QVERIFY(operation(access(), [&gauges](int gauge) { gauges << gauge; }));
    QTEST(gauges, "gauges");
}

void tst_GsmSettings::abortEndsTheOperation_data()
{
    QTest::addColumn<TOperation>("operation");
    // The register at which the simulator stops answering, which makes that step fail.
    QTest::addColumn<int>("silentAt");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("untouched"); // a register written after the failed step: still 77
    // A read changes nothing in the meter, so -1 switches the check for an untouched register off.
    QTest::newRow("GPRS read") << TOperation([](const TModemAccess &m, const TProgress &p) {
        TGprsState state;
        return ReadGprsSettings(m, state, p);
    }) << Port << QStringLiteral("Reading error") << -1;
    // The user name fails, and the port comes later in the order of writing. If the operation went
    // on after Abort, 77 would be replaced by 1.
    QTest::newRow("GPRS write") << TOperation([](const TModemAccess &m, const TProgress &p) {
        return WriteGprsSettings(m, TGprsSettings{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), 1, 2}, p);
    }) << User << QStringLiteral("Write error") << Port;
    // The low part of the first number fails, so the low part of the third must keep 77 and not
    // become 6.
    QTest::newRow("phones write") << TOperation([](const TModemAccess &m, const TProgress &p) {
        return WriteGsmPhones(m, TGsmPhones{TGsmPhone{1, 2}, TGsmPhone{3, 4}, TGsmPhone{5, 6}}, p);
    }) << Phone1Low << QStringLiteral("Write error") << Phone3Low;
    QTest::newRow("events read") << TOperation([](const TModemAccess &m, const TProgress &p) {
        TGsmEvents events;
        return ReadGsmEvents(m, events, p);
    }) << Interval << QStringLiteral("Reading error") << -1;
}

void tst_GsmSettings::abortEndsTheOperation()
{
    QFETCH(TOperation, operation);
    QFETCH(int, silentAt);
    QFETCH(int, untouched);
    // Set before the fault goes in, to a value that none of the rows would write.
    if (untouched >= 0)
        QVERIFY(m_simulator->command(QStringLiteral("set %1 77").arg(untouched)));
    QVERIFY(m_simulator->fault(QStringLiteral("silent@%1").arg(silentAt)));
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Abort);
    QList<int> gauges;
    QVERIFY(!operation(access(), [&gauges](int gauge) { gauges << gauge; }));
    QFETCH(QString, message);
    // Exactly one message: after Abort the operation must not go on to fail, and ask, at further
    // steps.
    QCOMPARE(dialogs.texts(), QStringList{message});
    // 100 is kept for a completed operation, so a caller may take it as success.
    QVERIFY(!gauges.contains(100));
    if (untouched >= 0)
        QCOMPARE(m_simulator->value(untouched), 77);
}

void tst_GsmSettings::retryRepeatsTheStep()
{
    // The link tries three times; the fourth request, after Retry, is answered.
    QVERIFY(m_simulator->command(QStringLiteral("set %1 5").arg(Interval)));
    // Three silent requests use up the link's own attempts, so the dialog appears once and the
    // repeated step finds the register answering.
    QVERIFY(m_simulator->fault(QStringLiteral("silent@%1*3").arg(Interval)));
    ScriptedDialogs dialogs;
    dialogs.answer(TDialogKind::AbortRetry, TAnswer::Retry);
    TGsmEvents events;
    QVERIFY(ReadGsmEvents(access(), events, {}));
    // The value set above arrives, so the repeated step delivers its result and is not merely
    // skipped.
    QCOMPARE(events.Interval, 5);
    // A single entry shows that the operation asked once and then finished without another
    // failure.
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Reading error")});
}

void tst_GsmSettings::unknownKeyStopsBeforeAnyTraffic()
{
    const ScriptedDialogs dialogs;
    // A marker the write would replace: the gateway "zz" would be stored as 0x7A7A.
    QVERIFY(m_simulator->command(QStringLiteral("set %1 0x4241").arg(Gateway)));
    std::vector<TAddressEntry> registers = modemRegisters();
    // One key is taken out while the gateway's stays, so a write that looked up keys one by one
    // could already have changed the gateway.
    std::erase_if(registers, [](const TAddressEntry &e) { return e.Key == QLatin1String("GSM_PIN"); });
    const TAddressMap withoutPin = TAddressMap::FromRegisters(registers);
    const TModemAccess meter{*m_link, withoutPin, pkModbusRtu};
    TGprsSettings settings;
    settings.Gateway = QStringLiteral("zz");
    // The error has to come as an exception, not as the false that Abort gives: a key missing from
    // the map cannot be cured by a retry.
    QVERIFY_THROWS_EXCEPTION(EToolError, WriteGprsSettings(meter, settings, {}));
    // The marker is still there, so the missing key was noticed before the gateway was written.
    QCOMPARE(m_simulator->value(Gateway), 0x4241);
}

QTEST_GUILESS_MAIN(tst_GsmSettings)
#include "tst_GsmSettings.moc"
