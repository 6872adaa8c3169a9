/*
 * Runs the demo link end to end: a test builds a TDemoCommunication in a fresh temporary data
 * home, writes registers, steps the simulation with SimulationTick and reads the results back
 * through the same link. Links share state only through DemoValues.dat, so persistence is checked
 * with a second link or by opening the file with IniFile. The shipped file beside the executable
 * lies outside the data home, so it has to be in place, or gone, before a link is built. Random
 * values are checked against ranges, while counters are compared exactly in whole thousandths.
 */
#include "link/DemoCommunication.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/ValueEncodings.h"
#include "operations/ClockOperations.h"
#include "operations/MeterRestart.h"
#include "support/TempDataHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>
#include <memory>

// Lets TToolKind travel in a QVariant, which addColumn and QFETCH rely on; the macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TToolKind)

namespace {
QString shippedFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/DemoValues.dat");
}

// A DemoValues.dat beside the test executable for as long as it lives.
struct ShippedFile
{
    // Build this before the link, because the link looks for a file to copy while it is being
    // constructed.
    explicit ShippedFile(const QByteArray &contents)
    {
        QFile file(shippedFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
        file.close();
        QFile::setPermissions(shippedFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }
    ~ShippedFile()
    {
        // Write permission comes back first because Windows refuses to delete a read-only file.
        QFile::setPermissions(shippedFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(shippedFile());
    }
};

// Thousandths, as the demo meter counts them.
struct Counters
{
    int flow, total, auxPlus, totalPlus, totalMinus;
};

// Rounding matters: a double such as 1.001 times 1000 can land just below 1001, and plain
// truncation would lose a count and upset the exact sums.
Counters counters(TDemoCommunication &link)
{
    TOnlineValues v;
    link.ReadOnlineValues(v);
    return {qRound(v.Flow * 1000), qRound(v.Total * 1000), qRound(v.AuxPlus * 1000),
            qRound(v.TotalPlus * 1000), qRound(v.TotalMinus * 1000)};
}

int readInt(TDemoCommunication &link, int address)
{
    // Starts at -1 so that a read which stored nothing cannot pass for the 0 expected of a missing
    // key.
    int32_t value = -1;
    link.ReadInteger(address, value);
    return value;
}

// Reads size bytes from position at, highest byte first: 00 00 01 02 gives 258. The range must lie
// inside the array. The uint8_t cast keeps bytes from 0x80 up from being sign-extended where char
// is signed.
uint32_t bigEndian(const QByteArray &bytes, int at, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// Gives a local time in whole seconds, comparable with currentDateTime once the lost fraction is
// allowed for.
QDateTime stampOf(const TDataloggerRecord &record)
{
    const TClockDate d = UnpackDate(record.Date);
    const TClockTime t = UnpackTime(record.Time);
    return QDateTime(QDate(d.Year, d.Month, d.Day), QTime(t.Hours, t.Minutes, t.Seconds));
}
} // namespace

class tst_DemoCommunication : public QObject
{
    Q_OBJECT

private:
    // A pointer, so that init can make a new folder for each test and cleanup can drop it, which
    // Qt Test does even after a failed check.
    std::unique_ptr<TempDataHome> m_home;

    std::unique_ptr<TDemoCommunication> makeLink(TToolKind tool = TToolKind::Varnex)
    {
        auto link = std::make_unique<TDemoCommunication>(tool);
        // A fixed seed makes the random draws repeat from run to run, so a range check that fails
        // can be reproduced.
        link->SeedRandom(20240229);
        return link;
    }

private Q_SLOTS:
    void init()
    {
        // A file left behind by an interrupted run would be copied into the new data home and
        // spoil the tests that expect an empty start.
        QFile::remove(shippedFile());
        m_home = std::make_unique<TempDataHome>();
    }
    void cleanup() { m_home.reset(); }

    void missingFileStartsEmpty()
    {
        auto link = makeLink();
        QCOMPARE(link->ProtocolKind, uint8_t(pkDemo));
        const QString path = m_home->toolFolder(QStringLiteral("Varnex")) + QStringLiteral("DemoValues.dat");
        QCOMPARE(link->FilePath(), path);
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFileInfo(path).size(), 0);
        for (int address : {12, 500, 1007, 2015, 3005, 65535})
            QCOMPARE(readInt(*link, address), 0);
        // Starts non-empty so that the check below proves ReadText replaced it with an empty
        // string.
        QString text = QStringLiteral("x");
        QVERIFY(link->ReadText(300, text, 16));
        QCOMPARE(text, QString());
        // With no nominal flow in the file, ticks must leave both the flow and the total at zero.
        for (int i = 0; i < 3; ++i)
            link->SimulationTick();
        QCOMPARE(counters(*link).flow, 0);
        QCOMPARE(counters(*link).total, 0);
        int version = 0;
        QVERIFY(link->ReadFirmwareVersion(version));
        QCOMPARE(version, 2010);
    }

    void missingFileCopiedFromShipped()
    {
        {
            // At the end of this block the link goes first and then the shipped file, which frees
            // the place for the second one with a different value for 500.
            const ShippedFile shipped("[Demo]\r\n500=42\r\n");
            auto link = makeLink();
            QCOMPARE(readInt(*link, 500), 42);
            // The copy takes writes although the original was read-only.
            QVERIFY(QFile::permissions(link->FilePath()) & QFileDevice::WriteOwner);
            QVERIFY(link->WriteInteger(501, 7));
            // A separate IniFile reads the disk, so a value held only in the link's memory would
            // not pass.
            QCOMPARE(IniFile(link->FilePath()).ReadInteger(QStringLiteral("Demo"), QStringLiteral("501"), 0),
                     7);
        }
        // An existing per-user file is kept.
        const ShippedFile other("[Demo]\r\n500=1\r\n");
        auto link = makeLink();
        // Reading 42 and not 1 shows that the second shipped file was not copied over the per-user
        // one.
        QCOMPARE(readInt(*link, 500), 42);
    }

    void fileThatCannotBeMade()
    {
        const QString path = m_home->toolFolder(QStringLiteral("Korvel")) + QStringLiteral("DemoValues.dat");
        // A directory standing where the file belongs stops it from being created, whatever rights
        // the test runs with.
        QVERIFY(QDir().mkpath(path));
        try {
            TDemoCommunication link(TToolKind::Korvel);
            QFAIL("no exception");
        } catch (const EToolError &error) {
            // The comparison is exact: native separators in the path and the blank before the
            // closing quote both count.
            QCOMPARE(error.Message(),
                     QStringLiteral("File \"%1 \" not found").arg(QDir::toNativeSeparators(path)));
        }
    }

    void specialAddresses_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("expected");
        // From here to 1013 the answers do not follow the file: 0, 1011 and 1013 hold 5 there yet
        // read 1, 2010 and 50, and 11, 1015 and 1017 are absent yet read 1. Address 12 is the
        // contrast, an empty entry that reads 0.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("11") << 11 << 1;
        QTest::newRow("12") << 12 << 0;
        QTest::newRow("1015") << 1015 << 1;
        QTest::newRow("1017 clock present") << 1017 << 1;
        QTest::newRow("1011 firmware") << 1011 << 2010;
        QTest::newRow("1013") << 1013 << 50;
        // These four addresses are redirected: the file gives each of them -1, but the value must
        // come from the other key named in the row.
        QTest::newRow("999 from 4001") << 999 << 11;
        QTest::newRow("1005 from 3999") << 1005 << 22;
        QTest::newRow("1007 from 2015") << 1007 << 33;
        QTest::newRow("2072 from 4999") << 2072 << 44;
        QTest::newRow("4001 itself") << 4001 << 11;
        // Lies outside the signed 16-bit range, so a link that cut registers down to 16 bits would
        // fail here.
        QTest::newRow("plain") << 700 << -70000;
    }

    void specialAddresses()
    {
        QFETCH(int, address);
        QFETCH(int, expected);
        // No link exists yet to create the tool folder, so the test makes it before writing the
        // file.
        QDir().mkpath(m_home->toolFolder(QStringLiteral("Varnex")));
        QFile file(m_home->toolFolder(QStringLiteral("Varnex")) + QStringLiteral("DemoValues.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Demo]\n4001=11\n3999=22\n2015=33\n4999=44\n999=-1\n1005=-1\n1007=-1\n2072=-1\n"
                   "0=5\n1011=5\n1013=5\n12=\n700=-70000\n");
        file.close();
        auto link = makeLink();
        QCOMPARE(readInt(*link, address), expected);
    }

    void firmwarePerTool_data()
    {
        QTest::addColumn<TToolKind>("tool");
        QTest::addColumn<int>("version");
        QTest::newRow("Varnex") << TToolKind::Varnex << 2010;
        QTest::newRow("Korvel") << TToolKind::Korvel << 1022;
        QTest::newRow("Lunor") << TToolKind::Lunor << 203;
    }

    // The version is asked for in two ways, by the dedicated call and as register 1011, and the
    // two must agree.
    void firmwarePerTool()
    {
        QFETCH(TToolKind, tool);
        QFETCH(int, version);
        auto link = makeLink(tool);
        int read = 0;
        QVERIFY(link->ReadFirmwareVersion(read));
        QCOMPARE(read, version);
        QCOMPARE(readInt(*link, 1011), version);
    }

    void counterResets_data()
    {
        QTest::addColumn<int>("address");
        QTest::newRow("3003 TotalMinus") << 3003;
        QTest::newRow("3005 TotalPlus") << 3005;
        QTest::newRow("3007 Total") << 3007;
    }

    // Writing to one of these addresses is a command that clears one counter. The test first makes
    // the totals non-zero, then checks that only the addressed one changed.
    void counterResets()
    {
        QFETCH(int, address);
        auto link = makeLink();
        // Reverse flow comes first to give TotalMinus a value. Two ticks near -1000 and five near
        // 1000 leave Total near 3000, so it is still positive when the reset is tried.
        QVERIFY(link->WriteInteger(2015, -1000));
        link->SimulationTick();
        link->SimulationTick();
        QVERIFY(link->WriteInteger(2015, 1000));
        for (int i = 0; i < 5; ++i)
            link->SimulationTick();
        const Counters before = counters(*link);
        QVERIFY(before.totalMinus < 0 && before.totalPlus > 0 && before.total > 0);
        QCOMPARE(before.auxPlus, before.total);

        // The number is arbitrary and non-zero, so the expected 0 cannot come from storing what
        // was written.
        QVERIFY(link->WriteInteger(address, 12345));
        const Counters after = counters(*link);
        QCOMPARE(address == 3003 ? after.totalMinus : address == 3005 ? after.totalPlus : after.total, 0);
        // The others are untouched.
        const int unchanged = (before.flow == after.flow) + (before.auxPlus == after.auxPlus) +
                              (before.total == after.total) + (before.totalPlus == after.totalPlus) +
                              (before.totalMinus == after.totalMinus);
        // Four equal counters out of five mean that exactly one moved, and the check above has
        // already shown which. AuxPlus equalled Total before, so resetting Total must also leave
        // AuxPlus alone.
        QCOMPARE(unchanged, 4);
        // The command must not leave a key of its own in the file.
        QVERIFY(!IniFile(link->FilePath()).ValueExists(QStringLiteral("Demo"), QString::number(address)));
    }

    void writesPersist()
    {
        auto link = makeLink();
        QVERIFY(link->WriteInteger(1234, -5));
        QVERIFY(link->WriteText(300, QStringLiteral("Pump 1, hall B"), 16));
        // The pair is split over two sections under the same key: 10 goes to Calibration and 20 to
        // Measurement, both as entry 2.
        QVERIFY(link->WriteCalibrationPair(2, 10, 20));
        QVERIFY(link->WriteCalibrationPoint(7, 70)); // no range check in demo mode
        // On disk at once, before the link goes away.
        IniFile file(link->FilePath());
        QCOMPARE(file.ReadInteger(QStringLiteral("Demo"), QStringLiteral("1234"), 0), -5);
        QCOMPARE(file.ReadString(QStringLiteral("Demo"), QStringLiteral("300")),
                 QStringLiteral("Pump 1, hall B"));
        QCOMPARE(file.ReadInteger(QStringLiteral("Calibration"), QStringLiteral("2"), 0), 10);
        QCOMPARE(file.ReadInteger(QStringLiteral("Measurement"), QStringLiteral("2"), 0), 20);

        // The new link is built before the assignment destroys the old one, so values saved only
        // on destruction would come too late to be read.
        link = makeLink();
        QCOMPARE(readInt(*link, 1234), -5);
        QString text;
        QVERIFY(link->ReadText(300, text, 16));
        QCOMPARE(text, QStringLiteral("Pump 1, hall B"));
        int32_t point = 0;
        int32_t measured = 0;
        QVERIFY(link->ReadCalibrationPair(2, point, measured));
        QCOMPARE(point, 10);
        QCOMPARE(measured, 20);
        QVERIFY(link->ReadCalibrationPoint(7, point));
        QCOMPARE(point, 70);
    }

    // The register that holds the nominal flow depends on the tool: 2005 for Korvel, 2015 for the
    // other two.
    void nominalFlowDrivesTotals_data()
    {
        QTest::addColumn<TToolKind>("tool");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("otherKey");
        QTest::newRow("Varnex") << TToolKind::Varnex << 2015 << 2005;
        QTest::newRow("Korvel") << TToolKind::Korvel << 2005 << 2015;
        QTest::newRow("Lunor") << TToolKind::Lunor << 2015 << 2005;
    }

    void nominalFlowDrivesTotals()
    {
        QFETCH(TToolKind, tool);
        QFETCH(int, key);
        QFETCH(int, otherKey);
        auto link = makeLink(tool);
        // A decoy: a link that took its flow from this register would land far outside the limits
        // below.
        QVERIFY(link->WriteInteger(otherKey, 50000));
        QVERIFY(link->WriteInteger(key, -2000));
        int sum = 0;
        for (int i = 0; i < 20; ++i) {
            link->SimulationTick();
            const int flow = counters(*link).flow;
            // The flow may stray up to 10 percent from the nominal value, here 200 either side of
            // -2000.
            QVERIFY2(flow >= -2200 && flow <= -1800, qPrintable(QString::number(flow)));
            sum += flow;
        }
        Counters c = counters(*link);
        // Each tick adds exactly the flow it reports, so ticks of -1900 and -2100 would give
        // -4000. Negative flow goes into TotalMinus, Total and AuxPlus, and TotalPlus stays at 0.
        QCOMPARE(c.totalMinus, sum);
        QCOMPARE(c.total, sum);
        QCOMPARE(c.auxPlus, sum);
        QCOMPARE(c.totalPlus, 0);

        QVERIFY(link->WriteInteger(key, 2000));
        link->SimulationTick();
        c = counters(*link);
        QVERIFY(c.flow >= 1800 && c.flow <= 2200);
        // After the sign change TotalPlus holds just this one tick, and TotalMinus keeps its old
        // sum.
        QCOMPARE(c.totalPlus, c.flow);
        QCOMPARE(c.totalMinus, sum);
    }

    void timerDrivesSimulation()
    {
        auto link = makeLink();
        QVERIFY(link->WriteInteger(2015, 1000));
        // The macro processes events while it polls, so the simulation can advance without any
        // call to SimulationTick; it gives up after five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(counters(*link).totalPlus > 0, 5000);
    }

    void onlineValueRanges()
    {
        auto varnex = makeLink(TToolKind::Varnex);
        auto korvel = makeLink(TToolKind::Korvel);
        for (int i = 0; i < 100; ++i) {
            TOnlineValues v;
            QVERIFY(varnex->ReadOnlineValues(v));
            QVERIFY(v.Temperature >= 15 && v.Temperature <= 20 && v.Temperature == int(v.Temperature));
            QVERIFY(v.ErrorWord >= 0 && v.ErrorWord <= 3);
            // The same structure is reused, so Korvel has to overwrite the Varnex temperature with
            // 0 and cannot just leave the field alone.
            QVERIFY(korvel->ReadOnlineValues(v));
            QCOMPARE(v.Temperature, 0.0);
            QVERIFY(v.ErrorWord >= 0 && v.ErrorWord <= 3);
            TExternalSensors s;
            QVERIFY(varnex->ReadExternalSensors(s));
            QVERIFY(s.Temperature >= 15 && s.Temperature <= 20);
            QVERIFY(s.Pressure >= 1 && s.Pressure < 2);
        }
        // Non-zero starting values, so that a read which stored nothing would show in the sum.
        TAnalogValues a{1, 2, 3, 4};
        QVERIFY(varnex->ReadAnalogValues(a));
        QCOMPARE(a.A1 + a.A2 + a.A3 + a.A, 0);
        bool present = false;
        QVERIFY(varnex->ReadMemoryModulePresent(present));
        QVERIFY(present);
    }

    void clockFollowsPcClock()
    {
        auto link = makeLink();
        int fields[7];
        QDateTime before;
        QDateTime after;
        // Read again when the clock turned a second during the reads.
        do {
            before = QDateTime::currentDateTime();
            for (int kind = 0; kind < 7; ++kind)
                QVERIFY(link->ReadClockField(kind, fields[kind]));
            after = QDateTime::currentDateTime();
        } while (before.toSecsSinceEpoch() != after.toSecsSinceEpoch());
        // Kind 0 is a constant 1; kinds 1 to 6 run from seconds up to the year, which is counted
        // from 2000.
        QCOMPARE(fields[0], 1);
        QCOMPARE(fields[1], before.time().second());
        QCOMPARE(fields[2], before.time().minute());
        QCOMPARE(fields[3], before.time().hour());
        QCOMPARE(fields[4], before.date().day());
        QCOMPARE(fields[5], before.date().month());
        QCOMPARE(fields[6], before.date().year() - 2000);
        int other = -1;
        // A kind past the known ones still succeeds and gives 0.
        QVERIFY(link->ReadClockField(7, other));
        QCOMPARE(other, 0);

        QVERIFY(link->WriteClockField(3, 5));
        QVERIFY(link->WriteClockField(0, 5));
        // Clock writes are accepted but leave no trace in the file. This check has to come before
        // the register writes below, which do fill it.
        QCOMPARE(QFileInfo(link->FilePath()).size(), 0);

        // The packed time and date come from the file, at the registers of the demo firmware.
        QVERIFY(link->WriteInteger(2087, 0x123456));
        QVERIFY(link->WriteInteger(2085, 0x20240229));
        QCOMPARE(ClockOperations::ReadTime(*link).Packed, 0x123456u);
        QCOMPARE(ClockOperations::ReadDate(*link).Packed, 0x20240229u);
    }

    void dataloggerBlock_data()
    {
        QTest::addColumn<TToolKind>("tool");
        QTest::addColumn<int>("block");
        QTest::newRow("Varnex 0") << TToolKind::Varnex << 0;
        QTest::newRow("Varnex 181") << TToolKind::Varnex << 181;
        QTest::newRow("Korvel 3") << TToolKind::Korvel << 3;
    }

    // Ten records make a block, five minutes apart, so a block spans 50 minutes. Block 3 starts at
    // totals 300 and 60, and its record 2 lies 60 * (150 + 10) = 9600 seconds after the current
    // time.
    void dataloggerBlock()
    {
        QFETCH(TToolKind, tool);
        QFETCH(int, block);
        auto link = makeLink(tool);
        TDataloggerBlock records;
        // Record stamps carry no milliseconds: one made at 12:00:00.700 reads 12:00:00, so the
        // lower limit is moved back a second.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        QVERIFY(link->ReadDataloggerRecords(block, records));
        const QDateTime after = QDateTime::currentDateTime();
        double plus = 100.0 * block;
        double minus = 20.0 * block;
        for (int i = 0; i < 10; ++i) {
            const TDataloggerRecord &r = records[size_t(i)];
            // Limits are relative to the previous record, or to the block's start for the first:
            // totals never fall, and rise by at most 10 and 2 per record. The extra 0.001 allows
            // for rounding.
            QVERIFY(r.TotalPlus >= plus && r.TotalPlus <= plus + 10.001);
            QVERIFY(r.TotalMinus >= minus && r.TotalMinus <= minus + 2.001);
            plus = r.TotalPlus;
            minus = r.TotalMinus;
            if (tool == TToolKind::Korvel) {
                QCOMPARE(r.TotalPlusRaw, 0u);
            } else {
                QCOMPARE(r.TotalPlus, r.TotalPlusRaw / 1000.0);
                QCOMPARE(r.TotalMinus, r.TotalMinusRaw / 1000.0);
            }
            QVERIFY(r.ErrorWord <= 3);
            const qint64 offset = 60 * (50 * block + 5 * i);
            const QDateTime stamp = stampOf(r);
            QVERIFY2(stamp >= before.addSecs(offset) && stamp <= after.addSecs(offset),
                     qPrintable(stamp.toString(Qt::ISODate)));
        }
    }

    void statisticsRecords()
    {
        auto link = makeLink();
        const int year = QDate::currentDate().year() - 2000;

        // The filler byte shows which parts of the buffer the link leaves untouched.
        QByteArray five(252, char(0xAA));
        // The second argument is the last index, not the size: 251 stands for 252 bytes, or 36
        // records of 7. The first three bytes of a record stay as they were and the volume
        // follows.
        QVERIFY(link->ReadFiveMinuteRecords(five, 251, 2, 3, 4));
        QCOMPARE(five.size(), 252);
        for (int r = 0; r < 36; ++r) {
            QCOMPARE(five.mid(7 * r, 3), QByteArray(3, char(0xAA)));
            QVERIFY(bigEndian(five, 7 * r + 3, 4) < 15000);
        }

        QByteArray hours;
        // The buffer starts empty here, so the link has to grow it to 24 records of 10 bytes.
        QVERIFY(link->ReadHourRecords(hours, 239, 2, 3));
        QCOMPARE(hours.size(), 240);
        for (int r = 0; r < 24; ++r) {
            const uint32_t volume = bigEndian(hours, 10 * r, 4);
            QVERIFY(volume >= 50 && volume <= 99);
            QVERIFY(bigEndian(hours, 10 * r + 4, 4) <= 4);
            QCOMPARE(bigEndian(hours, 10 * r + 8, 2), 0u);
        }

        // The two reads split a month: from 16 come days 1 to 16, which fill all 208 bytes at 13
        // each; from 17 come days 17 to 31, which take 195 and leave 13 bytes.
        for (const int day : {16, 17}) {
            QByteArray days(208, char(0xAA));
            QVERIFY(link->ReadDayRecords(days, 207, 11, day));
            QCOMPARE(days.size(), 208);
            const int count = day == 16 ? 16 : 15;
            for (int r = 0; r < count; ++r) {
                const int at = 13 * r;
                QCOMPARE(int(uint8_t(days[at])), (day == 16 ? 1 : 17) + r);
                QCOMPARE(int(days[at + 1]), 11);
                QCOMPARE(int(days[at + 2]), year);
                const uint32_t volume = bigEndian(days, at + 3, 4);
                QVERIFY(volume >= 1000 && volume <= 1999);
                QVERIFY(bigEndian(days, at + 7, 4) <= 99);
                QCOMPARE(bigEndian(days, at + 11, 2), 0u);
            }
            // Past the records the buffer keeps what it had.
            QCOMPARE(days.mid(13 * count), QByteArray(208 - 13 * count, char(0xAA)));
        }

        QByteArray month;
        QVERIFY(link->ReadMonthRecord(month, 21, 7));
        QCOMPARE(month.size(), 22);
        QCOMPARE(int(month[1]), 7);
        QCOMPARE(int(month[2]), year);
        const uint32_t volume = bigEndian(month, 3, 4);
        QVERIFY(volume >= 10000 && volume <= 19999);
        QVERIFY(bigEndian(month, 7, 4) <= 9999);
        QVERIFY(bigEndian(month, 11, 4) <= 999);
        QCOMPARE(bigEndian(month, 15, 4), 0u);
        QCOMPARE(bigEndian(month, 19, 2), 0u);
    }

    void lunorOnlineValues()
    {
        auto link = makeLink(TToolKind::Lunor);
        QVERIFY(link->WriteInteger(1499, 4));
        QVERIFY(link->WriteInteger(1501, 3));
        QVERIFY(link->WriteInteger(1503, 1));
        QVERIFY(link->WriteInteger(2015, 1500));
        for (int i = 0; i < 4; ++i)
            link->SimulationTick();
        const Counters c = counters(*link);
        // Indexed by kind - 1; the closing 0 is what kind 5 must report.
        const int totals[] = {c.total, c.auxPlus, c.totalPlus, c.totalMinus, 0};
        for (int kind = 1; kind <= 5; ++kind) {
            TLunorOnlineValues v;
            QVERIFY(link->ReadLunorOnlineValues(kind, v));
            QCOMPARE(v.Flow, c.flow);
            // Values are whole numbers scaled by their decimals: a total of 6000 with 3 decimals
            // is 6.000, and the temperature 250 with 1 decimal is 25.0.
            QCOMPARE(v.Total, double(totals[kind - 1]));
            QCOMPARE(v.Temperature, 250);
            QCOMPARE(v.FlowUnit, uint8_t(4));
            QCOMPARE(v.TotalUnit, uint8_t(3));
            QCOMPARE(v.TemperatureUnit, uint8_t(1));
            QCOMPARE(v.TotalDecimals, uint8_t(3));
            QCOMPARE(v.FlowDecimals, uint8_t(3));
            QCOMPARE(v.TemperatureDecimals, uint8_t(1));
        }
    }

    void configurationAndMissingOperations()
    {
        auto link = makeLink();
        TLinkConfig config;
        config.ComPort = 5;
        config.DeviceAddress = 9;
        config.Timeout = 1234;
        config.HostAddress = QStringLiteral("ignored");
        link->Configure(config);
        TLinkConfig back;
        // The link does not keep the host address, so reading the configuration back must leave
        // the caller's own text in place.
        back.HostAddress = QStringLiteral("mine");
        link->GetConfiguration(back);
        QCOMPARE(back.ComPort, 5);
        QCOMPARE(back.DeviceAddress, 9);
        QCOMPARE(back.Timeout, 1234);
        QCOMPARE(back.HostAddress, QStringLiteral("mine"));
        QCOMPARE(link->GetComPort(), 5);
        QVERIFY(link->Open());

        QByteArray block;
        // RestartMeter works through the link, so it shows that the exception also passes out of
        // an operation built on top of it.
        const std::function<void()> calls[] = {
            [&] { link->ReadBlock(block, 3, 4, 0); },
            [&] { link->SendInteger(4043, 1); },
            [&] { RestartMeter(*link); },
        };
        for (const auto &call : calls) {
            try {
                call();
                QFAIL("no exception");
            } catch (const EToolError &error) {
                QCOMPARE(error.Message(), QStringLiteral("Not implemented!"));
            }
        }
    }
};

// Supplies the QCoreApplication that applicationDirPath and the timer test need, without any GUI.
QTEST_GUILESS_MAIN(tst_DemoCommunication)
#include "tst_DemoCommunication.moc"
