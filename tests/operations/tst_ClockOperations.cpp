/*
 * Checks reading, writing and validating a meter's clock, from single packed words up to whole
 * exchanges. The decoding and range tests need no link. Packed date and time registers are
 * exercised through a serial link to a simulator process, whose registers are also looked at
 * directly to confirm what arrived. Meters that keep the clock in separate fields are played by an
 * in-memory link that logs its accesses, so the tests can compare the exact order, the retries and
 * the point where an operation stops.
 */
#include "support/FailingLink.h"
#include "support/SerialLink.h"
#include "support/SimulatorProcess.h"

#include "link/MyModbus.h"
#include "operations/ClockOperations.h"

#include <QTest>
#include <QtEndian>

using namespace ClockOperations;

// The three types are columns of the test tables below, and Qt Test can hold a type there only
// once it is known as a meta type.
Q_DECLARE_METATYPE(TToolKind)
Q_DECLARE_METATYPE(TClockTime)
Q_DECLARE_METATYPE(TClockDate)

namespace {
// A meter keeping its clock in fields, each field failing as often as a test says before it
// answers; every access is logged as "r<field>" or "w<field>=<value>".
class FieldClockLink : public TFailingLink
{
public:
    FieldClockLink() : TFailingLink(0, TToolKind::Lunor) {}
    bool ReadClockField(int field, int &value) override
    {
        // The access is logged before the failure is decided, so failed attempts appear in the log
        // too.
        log << QStringLiteral("r%1").arg(field);
        // value() gives 0 for a field that is not in the map, so such a field answers at once.
        // With {2, 1} the first access to field 2 fails and the second succeeds.
        if (failures.value(field) > 0) {
            --failures[field];
            return false;
        }
        value = fields.value(field);
        return true;
    }
    bool WriteClockField(int field, int value) override
    {
        log << QStringLiteral("w%1=%2").arg(field).arg(value);
        // A failed write leaves the stored field as it was. Reads and writes of a field share one
        // failure counter.
        if (failures.value(field) > 0) {
            --failures[field];
            return false;
        }
        fields[field] = value;
        return true;
    }

    // Field 0 tells whether there is a clock module. It starts at 1 so that a row has to name it
    // only when the module is to be missing.
    QMap<int, int> fields{{0, 1}};
    QMap<int, int> failures;
    QStringList log;
};

// The window's Abort/Retry loop with a user who retries `retries` times and then gives up.
TFieldRetries userRetrying(int retries)
{
    // The number is captured by value because the returned functions outlive this call.
    const TRetry retry = [retries](const std::function<bool()> &access) {
        // The first access is not a retry, hence <=: with 0 retries the access runs once, with 1
        // at most twice.
        for (int attempt = 0; attempt <= retries; ++attempt) {
            if (access())
                return true;
        }
        return false;
    };
    return {retry, retry};
}

// The word of four bytes as the meter sends them, byte 0 first.
uint32_t word(const QByteArray &bytes)
{
    // Bytes 56 34 12 00 become 0x00123456 on a host of either byte order. The array must hold at
    // least four bytes, as nothing here checks its length.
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
    void fields_data();
    void fields();
    void yearOutsideTheField();
};

// Each byte holds two decimal digits, so \x59 means 59 and not 89. In the rows that are not valid
// the three numbers are mere fillers: decodeTime() compares only the text there.
void tst_ClockOperations::decodeTime_data()
{
    QTest::addColumn<QByteArray>("bytes"); // seconds, minutes, hours, 0
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // The length 4 is needed because of the zero bytes: a plain string literal would end at the
    // first of them and leave word() with too few bytes.
    QTest::newRow("23:59:59") << QByteArray("\x59\x59\x23\x00", 4) << true << 23 << 59 << 59 << "23:59:59";
    QTest::newRow("midnight") << QByteArray(4, '\0') << true << 0 << 0 << 0 << "00:00:00";
    QTest::newRow("12:34:56") << QByteArray("\x56\x34\x12\x00", 4) << true << 12 << 34 << 56 << "12:34:56";
    QTest::newRow("byte 3 is no part of it")
        << QByteArray("\x01\x02\x03\x99", 4) << true << 3 << 2 << 1 << "03:02:01";
    // The text shows the digits as the meter sent them, even when they are no time.
    QTest::newRow("hours 24") << QByteArray("\x00\x00\x24\x00", 4) << false << 0 << 0 << 0 << "24:00:00";
    QTest::newRow("hours 25") << QByteArray("\x00\x00\x25\x00", 4) << false << 0 << 0 << 0 << "25:00:00";
    QTest::newRow("minutes 60") << QByteArray("\x00\x60\x10\x00", 4) << false << 0 << 0 << 0 << "10:60:00";
    QTest::newRow("seconds 60") << QByteArray("\x60\x00\x10\x00", 4) << false << 0 << 0 << 0 << "10:00:60";
    // 0x1A would read as 20 without the digit check.
    QTest::newRow("hex digit in the hours") << QByteArray("\x00\x00\x1A\x00", 4) << false << 0 << 0 << 0
                                            << "1A:00:00";
    // 0x0F would come to 15 seconds without the digit check, and a range check alone would let
    // that through.
    QTest::newRow("hex digit in the seconds") << QByteArray("\x0F\x00\x10\x00", 4) << false << 0 << 0 << 0
                                              << "10:00:0F";
}

void tst_ClockOperations::decodeTime()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const std::optional<TClockTime> time = DecodeTime(word(bytes));
    // A mismatch ends the test here, so the optional below is opened only when it holds a value.
    QCOMPARE(time.has_value(), valid);
    if (valid) {
        QTEST(int(time->Hours), "hours");
        QTEST(int(time->Minutes), "minutes");
        QTEST(int(time->Seconds), "seconds");
    }
    QTEST(PackedTimeText(word(bytes)), "text");
}

// The year takes two bytes: 0x20 for the century and 0x24 for the rest give 20 * 100 + 24 = 2024.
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
    // Four zero bytes are midnight as a time but no date, since day and month start at 1.
    QTest::newRow("all zeros") << QByteArray(4, '\0') << false << 0 << 0 << 0 << "00.00.0000";
    QTest::newRow("31 February") << QByteArray("\x31\x02\x24\x20", 4) << false << 0 << 0 << 0 << "31.02.2024";
    // The day depends on month and year: 29 February passes for 2024 and fails for 2023.
    QTest::newRow("29 February 2023") << QByteArray("\x29\x02\x23\x20", 4) << false << 0 << 0 << 0
                                      << "29.02.2023";
    QTest::newRow("month 13") << QByteArray("\x01\x13\x24\x20", 4) << false << 0 << 0 << 0 << "01.13.2024";
    QTest::newRow("day 0") << QByteArray("\x00\x05\x24\x20", 4) << false << 0 << 0 << 0 << "00.05.2024";
    QTest::newRow("year 0") << QByteArray("\x01\x01\x00\x00", 4) << false << 0 << 0 << 0 << "01.01.0000";
    // 0x1A would read as day 20 without the digit check.
    QTest::newRow("hex digit in the day") << QByteArray("\x1A\x02\x24\x20", 4) << false << 0 << 0 << 0
                                          << "1A.02.2024";
    // 0x2A would read as 30 without the digit check and give the year 3024, which is within the
    // range.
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
    // The braces follow the members' order: seconds, minutes, hours for the time and day, month,
    // year for the date. These are the highest values accepted; 9999 is the last year that four
    // digits can hold.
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

// Each meter is tried on both sides of the firmware step at which its clock registers move, such
// as 2138 and 2139 for Varnex. The time stands two addresses above the date in these rows.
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
    // A fixed start time makes the first readings predictable; it must be set before the simulator
    // is started.
    sim.setArguments({QStringLiteral("--firmware"), QString::number(firmware), QStringLiteral("--clock"),
                      QStringLiteral("2024-03-07T12:34:00")});
    QVERIFY(sim.startSerial(1));
    TMyModbus link(meter);
    QVERIFY(OpenSerialLink(link));

    const TDateResult date = ReadDate(link);
    QVERIFY(date.Done());
    // The packed word reads like the date in hex digits: year 2024, month 03, day 07.
    QCOMPARE(date.Packed, 0x20240307u);
    QCOMPARE((QList<int>{date.Value.Day, date.Value.Month, date.Value.Year}), (QList<int>{7, 3, 2024}));
    const TTimeResult time = ReadTime(link);
    QVERIFY(time.Done());
    QCOMPARE((QList<int>{time.Value.Hours, time.Value.Minutes}), (QList<int>{12, 34}));

    const TDateResult leap = WriteDate(link, {29, 2, 2024});
    QVERIFY(leap.Done());
    QCOMPARE(leap.Packed, 0x20240229u);
    // Asks the simulator itself, so an error that writing and reading back share cannot hide.
    QCOMPARE(sim.value(dateAddress), 0x20240229);
    const TDateResult back = ReadDate(link);
    QVERIFY(back.Done());
    QCOMPARE((QList<int>{back.Value.Day, back.Value.Month, back.Value.Year}), (QList<int>{29, 2, 2024}));

    // Year 2000 has 00 as its last two digits, so the century has to be sent along properly.
    QVERIFY(WriteDate(link, {1, 1, 2000}).Done());
    QCOMPARE(sim.value(dateAddress), 0x20000101);

    const TTimeResult written = WriteTime(link, {5, 7, 21});
    QVERIFY(written.Done());
    // {5, 7, 21} is 21:07:05, packed as 0x00210705 with the seconds lowest.
    QCOMPARE(written.Packed, 0x00210705u);
    // The shift drops the seconds byte, which may have moved on by now: 0x210705 becomes 0x2107.
    QCOMPARE(sim.value(timeAddress) >> 8, 0x2107);
    const TTimeResult timeBack = ReadTime(link);
    QVERIFY(timeBack.Done());
    QCOMPARE((QList<int>{timeBack.Value.Hours, timeBack.Value.Minutes}), (QList<int>{21, 7}));

    // Nothing that is no date or time reaches the meter.
    QCOMPARE(WriteDate(link, {31, 2, 2024}).Status, TStatus::Invalid);
    QCOMPARE(WriteTime(link, {0, 60, 21}).Status, TStatus::Invalid);
    // Both registers must still hold the last accepted values after the two refused writes.
    QCOMPARE(sim.value(dateAddress), 0x20000101);
    QCOMPARE(sim.value(timeAddress) >> 8, 0x2107);
}

void tst_ClockOperations::silentMeter()
{
    SimulatorProcess sim(TToolKind::Varnex);
    QVERIFY(sim.startSerial(1));
    TMyModbus link(TToolKind::Varnex);
    QVERIFY(OpenSerialLink(link));
    // 2087 is the time register of the older Varnex firmware in the table above. Only the time
    // goes silent; the date read at the end shows that the link still works and that a failed
    // request does not block the next.
    QVERIFY(sim.fault(QStringLiteral("silent@2087")));
    QCOMPARE(ReadTime(link).Status, TStatus::NoAnswer);
    QCOMPARE(WriteTime(link, {0, 0, 12}).Status, TStatus::NoAnswer);
    QCOMPARE(ReadDate(link).Status, TStatus::Done);
}

using Fields = QMap<int, int>;

// Selects which of the four field operations a row of fields_data() runs.
enum class FieldCommand
{
    ReadTime,
    ReadDate,
    WriteTime,
    WriteDate
};
Q_DECLARE_METATYPE(FieldCommand)

void tst_ClockOperations::fields_data()
{
    QTest::addColumn<FieldCommand>("command");
    QTest::addColumn<Fields>("fields");   // what the meter holds (field 0 is 1 unless given)
    QTest::addColumn<Fields>("failures"); // per field
    QTest::addColumn<int>("retries");     // the user's retries per access
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("value");   // TimeText / DateText of what was read or written
    QTest::addColumn<QStringList>("log");
    // Fields 1 to 3 are seconds, minutes and hours, 4 to 6 day, month and the year without its
    // century. This clock stands at 05:34:12 on 29.02.2024.
    const Fields clock{{1, 12}, {2, 34}, {3, 5}, {4, 29}, {5, 2}, {6, 24}};
    QTest::newRow("read time") << FieldCommand::ReadTime << clock << Fields{} << 0 << int(TStatus::Done)
                               << "05:34:12" << QStringList{"r0", "r1", "r2", "r3"};
    // Field 2 fails once and is read again; fields 0 and 1 are not repeated, so the log holds r2
    // twice and the rest once.
    QTest::newRow("a retry repeats the failed field only")
        << FieldCommand::ReadTime << clock << Fields{{2, 1}} << 1 << int(TStatus::Done) << "05:34:12"
        << QStringList{"r0", "r1", "r2", "r2", "r3"};
    // When the user gives up, field 3 is no longer asked for, and the result holds zeros rather
    // than the seconds already read.
    QTest::newRow("given up at the minutes") << FieldCommand::ReadTime << clock << Fields{{2, 1}} << 0
                                             << int(TStatus::NoAnswer) << "00:00:00" << QStringList{"r0", "r1", "r2"};
    QTest::newRow("module flag not read") << FieldCommand::ReadTime << clock << Fields{{0, 1}} << 0
                                          << int(TStatus::NoAnswer) << "00:00:00" << QStringList{"r0"};
    // A flag of 0 is an answer, so the status is NoClock and not NoAnswer, and no date field is
    // read.
    QTest::newRow("no clock module") << FieldCommand::ReadDate << Fields{{0, 0}} << Fields{} << 0
                                     << int(TStatus::NoClock) << "00.00.0000" << QStringList{"r0"};
    // The values are judged only after all three fields are read, and the result still carries
    // them, so 24:00:00 can be shown.
    QTest::newRow("hours 24") << FieldCommand::ReadTime << Fields{{0, 1}, {1, 0}, {2, 0}, {3, 24}} << Fields{} << 0
                              << int(TStatus::Invalid) << "24:00:00" << QStringList{"r0", "r1", "r2", "r3"};
    QTest::newRow("29 February 2024") << FieldCommand::ReadDate << clock << Fields{} << 0 << int(TStatus::Done)
                                      << "29.02.2024" << QStringList{"r0", "r4", "r5", "r6"};
    QTest::newRow("29 February 2023") << FieldCommand::ReadDate << Fields{{0, 1}, {4, 29}, {5, 2}, {6, 23}}
                                      << Fields{} << 0 << int(TStatus::Invalid) << "29.02.2023"
                                      << QStringList{"r0", "r4", "r5", "r6"};
    // The hours fail once, so w3=23 is logged twice. The module flag is read before the first
    // write.
    QTest::newRow("write time") << FieldCommand::WriteTime << clock << Fields{{3, 1}} << 1 << int(TStatus::Done)
                                << "23:59:58" << QStringList{"r0", "w1=58", "w2=59", "w3=23", "w3=23"};
    // Only the last two digits of the year are sent: 2099 goes out as 99.
    QTest::newRow("write date") << FieldCommand::WriteDate << clock << Fields{} << 0 << int(TStatus::Done)
                                << "31.12.2099" << QStringList{"r0", "w4=31", "w5=12", "w6=99"};
    // Fields are written one by one and nothing is taken back: the new day is already in the meter
    // when the month fails. The value is still the date that was asked for.
    QTest::newRow("write given up") << FieldCommand::WriteDate << clock << Fields{{5, 1}} << 0
                                    << int(TStatus::NoAnswer) << "31.12.2099" << QStringList{"r0", "w4=31", "w5=12"};
    // A flag of 7 counts as no module, just as 0 does, so a test for "not zero" would be wrong
    // here.
    QTest::newRow("write without module") << FieldCommand::WriteTime << Fields{{0, 7}} << Fields{} << 0
                                          << int(TStatus::NoClock) << "23:59:58" << QStringList{"r0"};
}

void tst_ClockOperations::fields()
{
    QFETCH(FieldCommand, command);
    // The alias Fields is needed here, as the comma in QMap<int, int> would split the macro's
    // arguments.
    QFETCH(Fields, fields);
    QFETCH(Fields, failures);
    QFETCH(int, retries);
    QFETCH(int, status);
    QFETCH(QString, value);
    QFETCH(QStringList, log);
    FieldClockLink link;
    // Merges the row into the default map: a given field 0 replaces the 1, and a row without it
    // keeps the module present.
    link.fields.insert(fields);
    link.failures = failures;
    const TFieldRetries user = userRetrying(retries);
    QString shown;
    TStatus got = TStatus::NoAnswer;
    switch (command) {
    case FieldCommand::ReadTime: {
        const TTimeResult result = ReadTimeFields(link, user);
        got = result.Status;
        shown = TimeText(result.Value);
        break;
    }
    case FieldCommand::WriteTime: {
        const TTimeResult result = WriteTimeFields(link, {58, 59, 23}, user);
        got = result.Status;
        shown = TimeText(result.Value);
        break;
    }
    case FieldCommand::ReadDate: {
        const TDateResult result = ReadDateFields(link, user);
        got = result.Status;
        shown = DateText(result.Value);
        break;
    }
    case FieldCommand::WriteDate: {
        const TDateResult result = WriteDateFields(link, {31, 12, 2099}, user);
        got = result.Status;
        shown = DateText(result.Value);
        break;
    }
    }
    // Status is compared as int because the column is int; TStatus is not declared as a meta type
    // here.
    QCOMPARE(int(got), status);
    QCOMPARE(shown, value);
    // The whole log must match, which proves the order of the accesses and that none followed the
    // last one expected.
    QCOMPARE(link.log, log);
}

// The two-digit year field: a date before 2000 or after 2099 is not sent at all.
void tst_ClockOperations::yearOutsideTheField()
{
    // These are the days just outside the range. With two digits 1999 would be sent as 99 and read
    // back as 2099, and 2100 as 0 and read back as 2000.
    for (const TClockDate date : {TClockDate{31, 12, 1999}, TClockDate{1, 1, 2100}}) {
        FieldClockLink link;
        QCOMPARE(WriteDateFields(link, date, userRetrying(0)).Status, TStatus::Invalid);
        // The empty log shows that the date is checked before the link is used at all; not even
        // the module flag is read.
        QCOMPARE(link.log, QStringList{});
    }
}

QTEST_GUILESS_MAIN(tst_ClockOperations)
#include "tst_ClockOperations.moc"
