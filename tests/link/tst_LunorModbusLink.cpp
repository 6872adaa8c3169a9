// The Lunor tool's Modbus links (serial and TCP) against the simulator's Lunor meter of firmware 203
// and 210: the online display, calibration, clock and statistics reads the Lunor windows make.

#include "link/MyModbus.h"
#include "link/MyTCPModbus.h"
#include "link/StatisticsPages.h"
#include "operations/LunorOnline.h"
#include "support/SimulatorProcess.h"

#include <QtTest>
#include <memory>

namespace {
// The simulator's clock stands at 20 March 2026, 10:00.
constexpr int Clock20March = 20;
} // namespace

// Every test runs four times, over serial and TCP with both firmware versions, and each run starts
// its own simulator, so values written in one run never reach another.
class tst_LunorModbusLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onlineValues_data() { addLinks(); }
    void onlineValues();
    void calibration_data() { addLinks(); }
    void calibration();
    void clockAndMemoryModule_data() { addLinks(); }
    void clockAndMemoryModule();
    void statistics_data() { addLinks(); }
    void statistics();

private:
    // The column names must match the QFETCH calls in openLink, which reads the current row on
    // behalf of the tests.
    static void addLinks()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<int>("firmware");
        QTest::newRow("TMyModbus 203") << false << 203;
        QTest::newRow("TMyTCPModbus 203") << true << 203;
        QTest::newRow("TMyModbus 210") << false << 210;
        QTest::newRow("TMyTCPModbus 210") << true << 210;
    }
    // Starts the simulator for the row and opens the row's link to it; null on failure.
    std::unique_ptr<TMyCommunication> openLink(SimulatorProcess &sim);
};

// Failures come back as null because QVERIFY returns without a value and cannot stand in a
// function with a result; the tests check the pointer instead. The simulator belongs to the
// caller, since it has to outlive the link.
std::unique_ptr<TMyCommunication> tst_LunorModbusLink::openLink(SimulatorProcess &sim)
{
    QFETCH(bool, tcp);
    QFETCH(int, firmware);
    // The arguments have to be set before startTcp or startSerial launches the simulator.
    sim.setArguments({"--firmware", QString::number(firmware), "--clock", "2026-03-20T10:00:00"});
    TLinkConfig config;
    config.DeviceAddress = 1;
    config.Timeout = 3000;
    std::unique_ptr<TMyCommunication> link;
    if (tcp) {
        if (!sim.startTcp())
            return nullptr;
        config.HostAddress = QStringLiteral("127.0.0.1");
        config.HostPort = sim.tcpPort();
        link = std::make_unique<TMyTCPModbus>(TToolKind::Lunor);
    } else {
        if (!sim.startSerial())
            return nullptr;
        config.ComPort = sim.comPort();
        link = std::make_unique<TMyModbus>(TToolKind::Lunor);
    }
    link->Configure(config);
    int32_t version = 0;
    // The order matters: the version can be read only once the link is open, and is compared only
    // after a successful read. The comparison proves that the row's firmware is really the one
    // answering.
    if (!link->Open() || !link->ReadFirmwareVersion(version) || version != firmware)
        return nullptr;
    return link;
}

void tst_LunorModbusLink::onlineValues()
{
    // Declared before the link, so it is destroyed after it and the link closes while the
    // simulator still runs.
    SimulatorProcess sim(TToolKind::Lunor);
    auto link = openLink(sim);
    QVERIFY(link);
    TLunorOnlineValues values;
    // Kind 4, the reverse total: 2.345 m3 while the flow runs forward, in thousandths.
    QVERIFY(LunorOnline::ReadRegisters(*link, 4, values));
    QCOMPARE(values.Flow, 6944);
    // The total is the raw count: 2345 with the three decimals checked below stands for 2.345.
    QCOMPARE(values.Total, 2345.0);
    QCOMPARE(values.Temperature, 215);
    QCOMPARE(values.FlowUnit, uint8_t(4));
    QCOMPARE(values.TotalUnit, uint8_t(2));
    QCOMPARE(values.TemperatureUnit, uint8_t(0));
    QCOMPARE(values.TotalDecimals, uint8_t(3));

    QVERIFY(LunorOnline::ReadRegisters(*link, 3, values));
    const double forward = values.Total;
    // A range, not a value, because the forward total keeps counting while the test runs.
    QVERIFY2(forward >= 1234567 && forward < 1300000, QByteArray::number(forward));
    QVERIFY(LunorOnline::ReadRegisters(*link, 1, values)); // net = forward - reverse, a little later
    // With forward at 1234567 the net total must lie from 1232222 up to, but not including,
    // 1233222. The 1000 thousandths leave room for what flows between the two reads.
    QVERIFY(values.Total >= forward - 2345 && values.Total < forward - 2345 + 1000);
    QVERIFY(LunorOnline::ReadRegisters(*link, 5, values)); // the temperature view has no total
    // The same object still held the net total, so zero shows that this read clears it and does
    // not leave the old one standing.
    QCOMPARE(values.Total, 0.0);
    QCOMPARE(values.Temperature, 215);
    // The forward total runs on.
    QTRY_VERIFY(LunorOnline::ReadRegisters(*link, 3, values) && values.Total > forward);
}

void tst_LunorModbusLink::calibration()
{
    SimulatorProcess sim(TToolKind::Lunor);
    auto link = openLink(sim);
    QVERIFY(link);
    const int32_t points[] = {694, 3472, 6944};
    const int32_t measured[] = {10342, 51655, 103280};
    // Pairs are numbered from 1, the arrays from 0.
    for (int index = 1; index <= 3; ++index) {
        int32_t point = 0;
        int32_t value = 0;
        QVERIFY(link->ReadCalibrationPair(index, point, value));
        QCOMPARE(point, points[index - 1]);
        QCOMPARE(value, measured[index - 1]);
    }
    QVERIFY(link->WriteCalibrationPair(3, 7000, 104000));
    // Asking the simulator directly shows where pair 3 went, its point to register 4013 and its
    // measured value to 4023. Reading back through the link alone would miss an error that the
    // write and the read share.
    QCOMPARE(sim.value(4013), 7000);
    QCOMPARE(sim.value(4023), 104000);
    int32_t point = 0;
    int32_t value = 0;
    QVERIFY(link->ReadCalibrationPair(3, point, value));
    QCOMPARE(point, 7000);
    QCOMPARE(value, 104000);
    // The point can also be written and read without its measured value; 700 differs from the 694
    // found at the start, so a write without effect would fail.
    QVERIFY(link->WriteCalibrationPoint(1, 700));
    QVERIFY(link->ReadCalibrationPoint(1, point));
    QCOMPARE(point, 700);
}

void tst_LunorModbusLink::clockAndMemoryModule()
{
    SimulatorProcess sim(TToolKind::Lunor);
    auto link = openLink(sim);
    QVERIFY(link);
    // The index is the kind: 3 is the hour, 4 the day, 5 the month and 6 the year in two digits.
    // The -1 marks the minutes, which are read but not compared.
    const int expected[] = {1, 0, -1, 10, Clock20March, 3, 26}; // kinds 0..6; minutes may have moved
    for (int kind = 0; kind <= 6; ++kind) {
        // No expected value is -2, so a read that reports success without setting the value fails
        // for the kinds compared.
        int value = -2;
        QVERIFY(link->ReadClockField(kind, value));
        if (expected[kind] >= 0)
            QCOMPARE(value, expected[kind]);
    }
    // March has 31 days, so the day is valid in the month the clock shows. Both fields are written
    // before either is read back, so the second write must leave the first one alone.
    QVERIFY(link->WriteClockField(4, 31));
    QVERIFY(link->WriteClockField(3, 23));
    int day = 0;
    int hours = 0;
    QVERIFY(link->ReadClockField(4, day));
    QVERIFY(link->ReadClockField(3, hours));
    QCOMPARE(day, 31);
    QCOMPARE(hours, 23);
    bool present = false;
    QVERIFY(link->ReadMemoryModulePresent(present));
    QVERIFY(present);
}

void tst_LunorModbusLink::statistics()
{
    SimulatorProcess sim(TToolKind::Lunor);
    auto link = openLink(sim);
    QVERIFY(link);
    using namespace StatisticsPages;
    const int month = 3;
    QByteArray buffer;

    QVERIFY(link->ReadFiveMinuteRecords(buffer, 251, month, Clock20March, 10));
    // The simulator's own copy of the page is the reference, so the test needs no knowledge of the
    // record layout beyond the leading date.
    QCOMPARE(buffer.toHex(), sim.page(FiveMinutePage(month, Clock20March, 10)).toHex());
    // Dates are binary, one byte each: 0x14 is 20 and 0x1a is 26.
    QCOMPARE(buffer.left(3).toHex(), QByteArray("14031a")); // day 20, March, 2026

    QVERIFY(link->ReadHourRecords(buffer, 239, month, 19));
    // The number passed is one less than the bytes delivered, 239 for 240, so the page is cut to
    // 240 before comparing. The day and month reads below count the same way.
    QCOMPARE(buffer.toHex(), sim.page(HourPage(month, 19)).left(240).toHex());

    QVERIFY(link->ReadDayRecords(buffer, 207, month, 17));
    QCOMPARE(buffer.toHex(), sim.page(DayPage(month, 17)).left(208).toHex());
    // 0x11 is 17: the page for day 17 begins with that day's record.
    QCOMPARE(buffer.left(3).toHex(), QByteArray("11031a"));

    QVERIFY(link->ReadMonthRecord(buffer, 21, month));
    QCOMPARE(buffer.toHex(), sim.page(MonthPage(month)).left(22).toHex());
    // A month record has a zero in place of the day.
    QCOMPARE(buffer.left(3).toHex(), QByteArray("00031a"));
    // After a read this register holds the number of the page read, so the check has to follow the
    // month read directly.
    QCOMPARE(sim.value(49997), MonthPage(month));
}

QTEST_GUILESS_MAIN(tst_LunorModbusLink)
#include "tst_LunorModbusLink.moc"
