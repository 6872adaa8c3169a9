#include "support/SimulatorProcess.h"

#include "link/MyModbus.h"
#include "operations/ClockOperations.h"

#include <QTest>
#include <QtEndian>

using namespace ClockOperations;

Q_DECLARE_METATYPE(TToolKind)
Q_DECLARE_METATYPE(TClockTime)
Q_DECLARE_METATYPE(TClockDate)

namespace {
constexpr int LinkTimeoutMs = 300;

// The word of four bytes as the meter sends them, byte 0 first.
uint32_t word(const QByteArray &bytes)
{
    return qFromLittleEndian<uint32_t>(bytes.constData());
}
} // namespace

class tst_ClockOperations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodeTime_data();
    void decodeTime();
    void decodeDate_data();
    void decodeDate();
    void validValues_data();
    void validValues();
    void writeAndReadBack_data();
    void writeAndReadBack();
    void silentMeter();
};

void tst_ClockOperations::decodeTime_data()
{
    QTest::addColumn<QByteArray>("bytes"); // seconds, minutes, hours, 0
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("23:59:59") << QByteArray("\x59\x59\x23\x00", 4) << true << 23 << 59 << 59 << "23:59:59";
    QTest::newRow("midnight") << QByteArray(4, '\0') << true << 0 << 0 << 0 << "00:00:00";
    QTest::newRow("12:34:56") << QByteArray("\x56\x34\x12\x00", 4) << true << 12 << 34 << 56 << "12:34:56";
    QTest::newRow("byte 3 is no part of it")
        << QByteArray("\x01\x02\x03\x99", 4) << true << 3 << 2 << 1 << "03:02:01";
    QTest::newRow("hours 24") << QByteArray("\x00\x00\x24\x00", 4) << false << 0 << 0 << 0 << "24:00:00";
    QTest::newRow("hours 25") << QByteArray("\x00\x00\x25\x00", 4) << false << 0 << 0 << 0 << "25:00:00";
    QTest::newRow("minutes 60") << QByteArray("\x00\x60\x10\x00", 4) << false << 0 << 0 << 0 << "10:60:00";
    QTest::newRow("seconds 60") << QByteArray("\x60\x00\x10\x00", 4) << false << 0 << 0 << 0 << "10:00:60";
    // 0x1A would read as 20 without the digit check.
    QTest::newRow("hex digit in the hours") << QByteArray("\x00\x00\x1A\x00", 4) << false << 0 << 0 << 0
                                            << "1A:00:00";
    QTest::newRow("hex digit in the seconds") << QByteArray("\x0F\x00\x10\x00", 4) << false << 0 << 0 << 0
                                              << "10:00:0F";
}

void tst_ClockOperations::decodeTime()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const std::optional<TClockTime> time = DecodeTime(word(bytes));
    QCOMPARE(time.has_value(), valid);
    if (valid) {
        QTEST(int(time->Hours), "hours");
        QTEST(int(time->Minutes), "minutes");
        QTEST(int(time->Seconds), "seconds");
    }
    QTEST(PackedTimeText(word(bytes)), "text");
}

void tst_ClockOperations::decodeDate_data()
{
    QTest::addColumn<QByteArray>("bytes"); // day, month, year mod 100, century digits
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("text");
    QTest::newRow("29.02.2024") << QByteArray("\x29\x02\x24\x20", 4) << true << 29 << 2 << 2024 << "29.02.2024";
    QTest::newRow("year 2000") << QByteArray("\x01\x01\x00\x20", 4) << true << 1 << 1 << 2000 << "01.01.2000";
    QTest::newRow("07.03.2009") << QByteArray("\x07\x03\x09\x20", 4) << true << 7 << 3 << 2009 << "07.03.2009";
    QTest::newRow("31.12.1999") << QByteArray("\x31\x12\x99\x19", 4) << true << 31 << 12 << 1999 << "31.12.1999";
    QTest::newRow("all zeros") << QByteArray(4, '\0') << false << 0 << 0 << 0 << "00.00.0000";
    QTest::newRow("31 February") << QByteArray("\x31\x02\x24\x20", 4) << false << 0 << 0 << 0 << "31.02.2024";
    QTest::newRow("29 February 2023") << QByteArray("\x29\x02\x23\x20", 4) << false << 0 << 0 << 0
                                      << "29.02.2023";
    QTest::newRow("month 13") << QByteArray("\x01\x13\x24\x20", 4) << false << 0 << 0 << 0 << "01.13.2024";
    QTest::newRow("day 0") << QByteArray("\x00\x05\x24\x20", 4) << false << 0 << 0 << 0 << "00.05.2024";
    QTest::newRow("year 0") << QByteArray("\x01\x01\x00\x00", 4) << false << 0 << 0 << 0 << "01.01.0000";
    // 0x1A would read as day 20 without the digit check.
    QTest::newRow("hex digit in the day") << QByteArray("\x1A\x02\x24\x20", 4) << false << 0 << 0 << 0
                                          << "1A.02.2024";
    QTest::newRow("hex digit in the century") << QByteArray("\x01\x02\x24\x2A", 4) << false << 0 << 0 << 0
                                              << "01.02.2A24";
}

void tst_ClockOperations::decodeDate()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const std::optional<TClockDate> date = DecodeDate(word(bytes));
    QCOMPARE(date.has_value(), valid);
    if (valid) {
        QTEST(int(date->Day), "day");
        QTEST(int(date->Month), "month");
        QTEST(int(date->Year), "year");
    }
    QTEST(PackedDateText(word(bytes)), "text");
}

void tst_ClockOperations::validValues_data()
{
    QTest::addColumn<bool>("validTime");
    QTest::addColumn<bool>("validDate");
    QTest::addColumn<TClockTime>("time");
    QTest::addColumn<TClockDate>("date");
    QTest::newRow("23:59:59, 31.12.9999") << true << true << TClockTime{59, 59, 23} << TClockDate{31, 12, 9999};
    QTest::newRow("hours 24, 30 February") << false << false << TClockTime{0, 0, 24} << TClockDate{30, 2, 2024};
    QTest::newRow("minutes -1, year 0") << false << false << TClockTime{0, -1, 5} << TClockDate{1, 1, 0};
    QTest::newRow("seconds 60, year 10000") << false << false << TClockTime{60, 0, 0} << TClockDate{1, 1, 10000};
}

// What the windows and a console tool may send.
void tst_ClockOperations::validValues()
{
    QFETCH(TClockTime, time);
    QFETCH(TClockDate, date);
    QTEST(IsValid(time), "validTime");
    QTEST(IsValid(date), "validDate");
}

void tst_ClockOperations::writeAndReadBack_data()
{
    QTest::addColumn<TToolKind>("meter");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("dateAddress");
    QTest::addColumn<int>("timeAddress");
    QTest::newRow("Varnex 2138") << TToolKind::Varnex << 2138 << 2085 << 2087;
    QTest::newRow("Varnex 2139") << TToolKind::Varnex << 2139 << 3033 << 3035;
    QTest::newRow("Korvel 1033") << TToolKind::Korvel << 1033 << 2039 << 2041;
    QTest::newRow("Korvel 1034") << TToolKind::Korvel << 1034 << 4053 << 4055;
}

// The meter's clock runs on between the requests; the tests look at the minutes, not the seconds.
void tst_ClockOperations::writeAndReadBack()
{
    QFETCH(TToolKind, meter);
    QFETCH(int, firmware);
    QFETCH(int, dateAddress);
    QFETCH(int, timeAddress);
    SimulatorProcess sim(meter);
    sim.setArguments({QStringLiteral("--firmware"), QString::number(firmware), QStringLiteral("--clock"),
                      QStringLiteral("2024-03-07T12:34:00")});
    QVERIFY(sim.startSerial(1));
    TMyModbus link(meter);
    TLinkConfig config;
    config.ComPort = 1;
    config.DeviceAddress = 1;
    config.Timeout = LinkTimeoutMs;
    link.Configure(config);
    QVERIFY(link.Open());

    const TDateResult date = ReadDate(link);
    QVERIFY(date.Done());
    QCOMPARE(date.Packed, 0x20240307u);
    QCOMPARE((QList<int>{date.Value.Day, date.Value.Month, date.Value.Year}), (QList<int>{7, 3, 2024}));
    const TTimeResult time = ReadTime(link);
    QVERIFY(time.Done());
    QCOMPARE((QList<int>{time.Value.Hours, time.Value.Minutes}), (QList<int>{12, 34}));

    const TDateResult leap = WriteDate(link, {29, 2, 2024});
    QVERIFY(leap.Done());
    QCOMPARE(leap.Packed, 0x20240229u);
    QCOMPARE(sim.value(dateAddress), 0x20240229);
    const TDateResult back = ReadDate(link);
    QVERIFY(back.Done());
    QCOMPARE((QList<int>{back.Value.Day, back.Value.Month, back.Value.Year}), (QList<int>{29, 2, 2024}));

    QVERIFY(WriteDate(link, {1, 1, 2000}).Done());
    QCOMPARE(sim.value(dateAddress), 0x20000101);

    const TTimeResult written = WriteTime(link, {5, 7, 21});
    QVERIFY(written.Done());
    QCOMPARE(written.Packed, 0x00210705u);
    QCOMPARE(sim.value(timeAddress) >> 8, 0x2107);
    const TTimeResult timeBack = ReadTime(link);
    QVERIFY(timeBack.Done());
    QCOMPARE((QList<int>{timeBack.Value.Hours, timeBack.Value.Minutes}), (QList<int>{21, 7}));

    // Nothing that is no date or time reaches the meter.
    QCOMPARE(WriteDate(link, {31, 2, 2024}).Status, TStatus::Invalid);
    QCOMPARE(WriteTime(link, {0, 60, 21}).Status, TStatus::Invalid);
    QCOMPARE(sim.value(dateAddress), 0x20000101);
    QCOMPARE(sim.value(timeAddress) >> 8, 0x2107);
}

void tst_ClockOperations::silentMeter()
{
    SimulatorProcess sim(TToolKind::Varnex);
    QVERIFY(sim.startSerial(1));
    TMyModbus link(TToolKind::Varnex);
    TLinkConfig config;
    config.ComPort = 1;
    config.DeviceAddress = 1;
    config.Timeout = LinkTimeoutMs;
    link.Configure(config);
    QVERIFY(link.Open());
    QVERIFY(sim.fault(QStringLiteral("silent@2087")));
    QCOMPARE(ReadTime(link).Status, TStatus::NoAnswer);
    QCOMPARE(WriteTime(link, {0, 0, 12}).Status, TStatus::NoAnswer);
    QCOMPARE(ReadDate(link).Status, TStatus::Done);
}

QTEST_GUILESS_MAIN(tst_ClockOperations)
#include "tst_ClockOperations.moc"
