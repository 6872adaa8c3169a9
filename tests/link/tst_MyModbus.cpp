/*
 * Checks the Modbus RTU link, and the operations built on it, over pty pairs. initTestCase enters
 * COM 1 for the libmodbus slave, which serves nearly all tests, and COM 2 for pymodbus, which only
 * againstPymodbus starts. A typical test presets registers in the slave, runs one call on a
 * freshly opened link and then checks the value, the registers and the number of requests.
 * Registers and the request counter live on between tests, so a test sets what it reads and
 * compares counts as differences; init() resets only the slave's silence and exception modes.
 */
#include "link/MyModbus.h"
#include "model/IniFile.h"
#include "model/Places.h"
#include "model/TextDecoding.h"
#include "model/ValueEncodings.h"
#include "operations/ClockOperations.h"
#include "operations/DataKorvel.h"
#include "operations/MeterRestart.h"
#include "operations/OnlineValues.h"
#include "support/LibModbusSlave.h"
#include "support/PtyPair.h"
#include "support/SerialLink.h"
#include "support/TempDataHome.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <memory>

// Needed for the tool columns of the data tables, which are stored as QVariant.
Q_DECLARE_METATYPE(TToolKind)

// The Modbus RTU link against two independent slaves: libmodbus (COM 1) and pymodbus (COM 2); with
// it, the operations' decoding of register images written out by hand.
class tst_MyModbus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void configuration();
    void varnexOnlineValues();
    void korvelOnlineValues_data();
    void korvelOnlineValues();
    void sensorsAndAnalogValues();
    void int32Order();
    void firmwareVersionAndMemoryModule();
    void readText_data();
    void readText();
    void writeText_data();
    void writeText();
    void readBlock();
    void statisticsPages_data();
    void statisticsPages();
    void dataloggerVarnex();
    void dataloggerKorvel_data();
    void dataloggerKorvel();
    void clockFields();
    void timeAndDateByFirmware_data();
    void timeAndDateByFirmware();
    void calibration_data();
    void calibration();
    void sendIntegerDoesNotWait();
    void threeAttempts();
    void exceptionAnswersFailFast();
    void slaveNeedsTimeKeepsWaiting();
    void operationInsideAWait();
    void againstPymodbus();

private:
    // A link on COM 1 to the libmodbus slave, opened.
    std::unique_ptr<TMyModbus> openLink(TToolKind tool, int timeout = 5000);
    // Starts the pymodbus slave and returns true once it has reported that it is ready. Each
    // preset is text of the form register=value.
    bool startPymodbus(const QStringList &presets);

    TempDataHome m_home;
    PtyPair m_pty;
    PtyPair m_pyPty;
    // Must be the same number as SlaveId below, which the links use as their device address.
    LibModbusSlave m_slave{17};
    QProcess m_pymodbus;
};

namespace {
constexpr int SlaveId = 17;
constexpr int Long = 10000; // ms: bounds waits for something that must happen
} // namespace

void tst_MyModbus::initTestCase()
{
    QVERIFY(m_pty.start());
    QVERIFY(m_pyPty.start());
    // The slave takes end B and the links take end A, whose name goes into the ini files.
    QVERIFY(m_slave.start(m_pty.deviceB()));
    for (const TToolKind tool : {TToolKind::Varnex, TToolKind::Korvel, TToolKind::Lunor}) {
        IniFile ini(Places::ToolIni(tool));
        QVERIFY(ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("1"), m_pty.deviceA()));
        QVERIFY(ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("2"), m_pyPty.deviceA()));
    }
}

void tst_MyModbus::cleanupTestCase()
{
    m_slave.stop();
    // The process exists only if againstPymodbus ran, which is not so when a single other test is
    // selected.
    if (m_pymodbus.state() != QProcess::NotRunning) {
        // Closing its standard input asks the script to finish; it is killed only if it is still
        // there after the time limit.
        m_pymodbus.closeWriteChannel();
        if (!m_pymodbus.waitForFinished(Long))
            m_pymodbus.kill();
    }
}

// QTest calls this before each test function and each data row. A test may leave silent or
// exception answers switched on, as threeAttempts and exceptionAnswersFailFast do, and the next
// one would fail without this.
void tst_MyModbus::init()
{
    m_slave.setSilent(0);
    m_slave.setException(0);
}

// Returns nullptr when the port cannot be opened, so callers check the link first.
std::unique_ptr<TMyModbus> tst_MyModbus::openLink(TToolKind tool, int timeout)
{
    auto link = std::make_unique<TMyModbus>(tool);
    if (!OpenSerialLink(*link, SlaveId, timeout))
        return nullptr;
    return link;
}

// The port stays closed; only what Configure stores and GetConfiguration hands back is compared.
void tst_MyModbus::configuration()
{
    TMyModbus link(TToolKind::Varnex);
    QCOMPARE(link.ProtocolKind, uint8_t(pkModbusRtu));
    TLinkConfig config;
    config.ComPort = 4;
    config.DeviceAddress = 33;
    config.Speed = br38400;
    config.DataBits = db7BITS;
    config.StopBits = sb2BITS;
    config.Parity = ptEVEN;
    config.RtsControl = rcRTSToggle;
    config.EnableDTR = true;
    config.Timeout = 1234;
    config.HostAddress = QStringLiteral("ignored.example");
    config.HostPort = 502;
    link.Configure(config);

    TLinkConfig read;
    // Markers for fields this link does not own: it must leave them as the caller set them and not
    // report the configured host.
    read.HostAddress = QStringLiteral("kept");
    read.HostPort = 7;
    link.GetConfiguration(read);
    QCOMPARE(read.ComPort, 4);
    QCOMPARE(link.GetComPort(), 4);
    QCOMPARE(read.DeviceAddress, 33);
    QCOMPARE(read.Speed, uint8_t(br38400));
    QCOMPARE(read.DataBits, uint8_t(db7BITS));
    QCOMPARE(read.StopBits, uint8_t(sb2BITS));
    QCOMPARE(read.Parity, uint8_t(ptEVEN));
    QCOMPARE(read.RtsControl, uint8_t(rcRTSToggle));
    QCOMPARE(read.EnableDTR, true);
    QCOMPARE(read.Timeout, 1234);
    QCOMPARE(read.HostAddress, QStringLiteral("kept"));
    QCOMPARE(read.HostPort, 7);

    // Ignored time-outs, and one beyond what the master holds.
    config.Timeout = 10;
    // A time-out of 10 is not taken over: the 1234 set before stays in force.
    link.Configure(config);
    link.GetConfiguration(read);
    QCOMPARE(read.Timeout, 1234);
    config.Timeout = 70000;
    // 70000 does not fit into 16 bits and is held at 65535 instead of wrapping to 4464.
    link.Configure(config);
    link.GetConfiguration(read);
    QCOMPARE(read.Timeout, 65535);
}

void tst_MyModbus::int32Order()
{
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    // Written through the link and looked up in the slave's registers, so that two equal mistakes
    // in writing and reading cannot cancel out.
    QVERIFY(link->WriteInteger(200, 0x12345678));
    // The data bytes 56 78 12 34: low word first, each word high byte first.
    QCOMPARE(m_slave.registerAt(200), uint16_t(0x5678));
    QCOMPARE(m_slave.registerAt(201), uint16_t(0x1234));
    int32_t value = 0;
    QVERIFY(link->ReadInteger(200, value));
    QCOMPARE(value, 0x12345678);
    // -2 is 0xFFFFFFFE; both words must be joined before the sign is taken.
    m_slave.setInt32(202, -2);
    QVERIFY(link->ReadInteger(202, value));
    QCOMPARE(value, -2);
}

void tst_MyModbus::firmwareVersionAndMemoryModule()
{
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    m_slave.setInt32(1011, 2139);
    m_slave.setInt32(1019, 1);
    // The counter runs on through the whole test program, hence the difference below.
    const int before = m_slave.requestCount();
    int version = 0;
    QVERIFY(link->ReadFirmwareVersion(version));
    QCOMPARE(version, 2139);
    // The version takes a single request of its own.
    QCOMPARE(m_slave.requestCount(), before + 1);
    bool present = false;
    QVERIFY(link->ReadMemoryModulePresent(present));
    QVERIFY(present);
    // 2 reads as absent, so presence is not simply a value other than zero.
    m_slave.setInt32(1019, 2);
    QVERIFY(link->ReadMemoryModulePresent(present));
    QVERIFY(!present);
}

// In each register the low byte holds the earlier character, while the wire carries the high byte
// first. The texts therefore look swapped in pairs.
void tst_MyModbus::readText_data()
{
    QTest::addColumn<QByteArray>("registers"); // wire order
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("codePage"); // of the chosen language
    // 0x4241 gives 0x41 'A', then 0x42 'B'; 0x4443 gives 'C', then 'D'.
    QTest::newRow("AB in 0x4241") << QByteArray::fromHex("42414443") << QStringLiteral("ABCD") << 1252;
    // 0x0043 gives 'C', and its zero high byte ends the text.
    QTest::newRow("odd length") << QByteArray::fromHex("42410043") << QStringLiteral("ABC") << 1252;
    // 0x4300 has its zero in the low byte, which comes first, so the 0x43 behind it is not read.
    QTest::newRow("zero low byte stops") << QByteArray::fromHex("42414300") << QStringLiteral("AB") << 1252;
    // The very first character is zero: the text is empty although other bytes follow.
    QTest::newRow("empty") << QByteArray::fromHex("41004242") << QString() << 1252;
    QTest::newRow("Western") << QByteArray::fromHex("e9630000") << QStringLiteral("cé") << 1252;
    // 0xC8 is Č in Windows-1250 and И in Windows-1251.
    QTest::newRow("Czech") << QByteArray::fromHex("72c80061") << QStringLiteral("Čra") << 1250;
    // 0xE0CD gives CD 'Н' and E0 'а', 0xEEF1 gives F1 'с' and EE 'о'.
    QTest::newRow("Russian") << QByteArray::fromHex("e0cdeef1") << QStringLiteral("Насо") << 1251;
}

// Register images written out by hand: each 32-bit value low word first, each word high byte first.
void tst_MyModbus::varnexOnlineValues()
{
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    // Eleven 32-bit values in registers 99..120. -1500 is 0xFFFFFA24, so FA24 travels before FFFF.
    m_slave.setBytes(99, QByteArray::fromHex("fa24ffff"     // flow -1500 thousandths
                                             "04d20000"     // total, whole: 1234
                                             "d6870012"     // total, thousandths: 1234567 -> .567
                                             "00070000"     // aux. plus: 7
                                             "00fa0000"     //   .250
                                             "11700001"     // total plus: 70000
                                             "03e70000"     //   .999
                                             "00000000"     // total minus: 0
                                             "00050000"     //   .005
                                             "ff83ffff"     // temperature -125 tenths
                                             "80010000")); // error word
    TOnlineValues v;
    QVERIFY(OnlineValues::ReadOnline(*link, 2010, v));
    QCOMPARE(v.Flow, -1.5);
    // A total is put together from two values, the whole units and the thousandths. Of 1234567
    // thousandths only the last three digits count: 1234 + 0.567.
    QCOMPARE(v.Total, 1234.567);
    QCOMPARE(v.AuxPlus, 7.25);
    // 70000 is 0x11170, more than one register holds, so this also checks that the high word is
    // used.
    QCOMPARE(v.TotalPlus, 70000.999);
    QCOMPARE(v.TotalMinus, 0.005);
    QCOMPARE(v.Temperature, -12.5);
    // The top bit of the error word is set and must not turn it negative.
    QCOMPARE(v.ErrorWord, 0x8001);
}

void tst_MyModbus::korvelOnlineValues_data()
{
    QTest::addColumn<bool>("singles");
    QTest::addColumn<QByteArray>("totals"); // registers 103..110: total, plus, minus, aux. plus
    QTest::addColumn<QList<double>>("expected");
    // FFFFFFFF must come out as 4294967.295 and not as -0.001: as thousandths the totals are
    // unsigned. 03E8 0000 is 1000 thousandths, that is 1.
    QTest::newRow("thousandths") << false << QByteArray::fromHex("ffffffff" "d6870012" "00000000" "03e80000")
                                 << QList<double>{4294967.295, 1234.567, 0, 1};
    // 1234.5 is 0x449A5000 and -0.25 is 0xBE800000 as IEEE singles.
    QTest::newRow("singles") << true << QByteArray::fromHex("5000449a" "0000be80" "00000000" "0000bf80")
                             << QList<double>{1234.5, -0.25, 0, -1};
}

// Korvel reads each value on its own: the flow's magnitude and its sign, then the totals.
void tst_MyModbus::korvelOnlineValues()
{
    QFETCH(bool, singles);
    QFETCH(QByteArray, totals);
    QFETCH(QList<double>, expected);
    auto link = openLink(TToolKind::Korvel);
    QVERIFY(link);
    // The flow lies at 99, its sign at 101, the totals at 103..110 and the error word at 111. The
    // row's 16 bytes fill just the part that depends on the firmware.
    m_slave.setBytes(99, QByteArray::fromHex("09c40000"    // flow 2500 thousandths
                                             "00010000") + // sign: reverse
                             totals + QByteArray::fromHex("00030000")); // error word
    TOnlineValues v;
    // Korvel firmware above 1026 sends its totals as IEEE singles.
    QVERIFY(OnlineValues::ReadOnline(*link, singles ? 1027 : 1026, v));
    // 2500 thousandths make 2.5; the sign value 1 turns it into -2.5.
    QCOMPARE(v.Flow, -2.5);
    QCOMPARE(v.Total, expected[0]);
    QCOMPARE(v.TotalPlus, expected[1]);
    QCOMPARE(v.TotalMinus, expected[2]);
    QCOMPARE(v.AuxPlus, expected[3]);
    QCOMPARE(v.ErrorWord, 3);
}

void tst_MyModbus::sensorsAndAnalogValues()
{
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    // -35 is 0xFFFFFFDD and 101325 is 0x18BCD, each low word first. The two values follow directly
    // after the online values, at registers 121 and 123.
    m_slave.setBytes(121, QByteArray::fromHex("ffddffff"    // temperature -35 tenths
                                              "8bcd0001")); // pressure 101325 thousandths
    TExternalSensors sensors;
    QVERIFY(OnlineValues::ReadExternalSensors(*link, sensors));
    QCOMPARE(sensors.Temperature, -3.5);
    QCOMPARE(sensors.Pressure, 101.325);
    // Four signed integers without scaling: the words 0000 0001 give 0x00010000 = 65536, and 5678
    // 1234 gives 0x12345678.
    m_slave.setBytes(499, QByteArray::fromHex("00010000" "ffffffff" "00000001" "56781234"));
    TAnalogValues analog;
    QVERIFY(OnlineValues::ReadAnalogValues(*link, analog));
    QCOMPARE(analog.A1, 1);
    QCOMPARE(analog.A2, -1);
    QCOMPARE(analog.A3, 65536);
    QCOMPARE(analog.A, 0x12345678);
}

void tst_MyModbus::readText()
{
    QFETCH(QByteArray, registers);
    QFETCH(QString, text);
    QFETCH(int, codePage);
    // The code page holds for the whole process, not for one link.
    TextDecoding::SetAnsiCodePage(codePage);
    // Restores 1252 on every way out, including the early return of a failed QVERIFY, so a Czech
    // or Russian row cannot affect later tests.
    const auto western = qScopeGuard([] { TextDecoding::SetAnsiCodePage(1252); });
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    m_slave.setBytes(300, registers);
    // Old text that must be replaced, by an empty string as well.
    QString read = QStringLiteral("stale");
    QVERIFY(link->ReadText(300, read, 4));
    QCOMPARE(read, text);
}

void tst_MyModbus::writeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byteLength");
    QTest::addColumn<QByteArray>("registers"); // wire order, 3 registers from 310
    QTest::addColumn<int>("codePage");
    // Four bytes fill two registers; the third keeps its EEEE and shows that nothing was written
    // beyond the given length.
    QTest::newRow("fits") << QStringLiteral("ABCD") << 4 << QByteArray::fromHex("42414443eeee") << 1252;
    // The fifth character is dropped; it must not spill into the third register.
    QTest::newRow("truncated to the length")
        << QStringLiteral("ABCDE") << 4 << QByteArray::fromHex("42414443eeee") << 1252;
    // One character in a field of six bytes: 0x0041, then two zero registers, so no rest of a
    // longer old text remains.
    QTest::newRow("padded with zeros") << QStringLiteral("A") << 6 << QByteArray::fromHex("004100000000") << 1252;
    // An empty text still writes its one register with zeros.
    QTest::newRow("empty") << QString() << 2 << QByteArray::fromHex("0000eeeeeeee") << 1252;
    // Č is 0xC8 in Windows-1250; Ж is 0xC6 and я 0xFF in Windows-1251.
    QTest::newRow("Czech") << QStringLiteral("Čra") << 4 << QByteArray::fromHex("72c80061eeee") << 1250;
    // 'Ж' (C6) goes into the low byte and 'я' (FF) into the high byte, giving 0xFFC6.
    QTest::newRow("Russian") << QStringLiteral("Жя") << 2 << QByteArray::fromHex("ffc6eeeeeeee") << 1251;
}

void tst_MyModbus::writeText()
{
    QFETCH(QString, text);
    QFETCH(int, byteLength);
    QFETCH(QByteArray, registers);
    QFETCH(int, codePage);
    TextDecoding::SetAnsiCodePage(codePage);
    const auto western = qScopeGuard([] { TextDecoding::SetAnsiCodePage(1252); });
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    // EE marks bytes the write did not touch.
    m_slave.setBytes(310, QByteArray(6, '\xee'));
    QVERIFY(link->WriteText(310, text, byteLength));
    QByteArray wire;
    // Splits each register into high and low byte, the order in which the expected bytes are
    // written in the table.
    for (int i = 0; i < 3; ++i)
        wire +=
            QByteArray(1, char(m_slave.registerAt(310 + i) >> 8)) + char(m_slave.registerAt(310 + i) & 0xFF);
    QCOMPARE(wire.toHex(), registers.toHex());
}

void tst_MyModbus::readBlock()
{
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    QByteArray block;
    // Bytes 0x80..0xAB, all with the top bit set, so a sign extension or a swap of bytes would
    // show.
    for (int i = 0; i < 44; ++i)
        block += char(0x80 + i);
    m_slave.setBytes(99, block);
    QByteArray buffer;
    // The arguments are the buffer, its last index, the number of bytes to read and the first
    // register: 44 bytes are 22 registers from 99.
    QVERIFY(link->ReadBlock(buffer, 43, 44, 99));
    QCOMPARE(buffer.toHex(), block.toHex());
    // The same 44 bytes are asked for, but a last index of 9 leaves the buffer with 10.
    QVERIFY(link->ReadBlock(buffer, 9, 44, 99));
    QCOMPARE(buffer.toHex(), block.left(10).toHex());
}

// A page is chosen by number in one request and then read in one or more. The pages are given as
// sums so that the parts from month, day and hour stay visible.
void tst_MyModbus::statisticsPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("requests"); // page selection and reads
    // Days 16 and 17 sit on either side of the change between a month's two day pages: 600 + 279 =
    // 879 and 600 + 280 = 880.
    QTest::newRow("day 16") << "day" << 2 << 16 << 0 << 207 << 2 * 300 + 279 << 2;
    QTest::newRow("day 17") << "day" << 2 << 17 << 0 << 194 << 2 * 300 + 280 << 2;
    // 7 / 3 = 2 is the three-hour part of the day and 8 the offset of day 2: 2 + 900 + 8 = 910.
    // Its 252 bytes are 126 registers, one more than the 125 a Modbus read may fetch, hence two
    // reads and the selection.
    QTest::newRow("five minutes") << "fiveMinute" << 3 << 2 << 7 << 251 << 7 / 3 + 3 * 300 + 8 << 3;
    // 300 + 5 + 247 = 552. 240 bytes are 120 registers and fit into one read.
    QTest::newRow("hours") << "hour" << 1 << 5 << 0 << 239 << 300 + 5 + 247 << 2;
    QTest::newRow("month") << "month" << 12 << 0 << 0 << 20 << 12 * 300 + 281 << 2;
    // The page number is 16-bit.
    QTest::newRow("month 300: page wraps")
        << "month" << 300 << 0 << 0 << 20 << (300 * 300 + 281) % 65536 << 2;
}

void tst_MyModbus::statisticsPages()
{
    QFETCH(QString, kind);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, lastIndex);
    QFETCH(int, page);
    QFETCH(int, requests);
    auto link = openLink(TToolKind::Lunor);
    QVERIFY(link);
    // The slave shows the same window for any page, so the data prove only the reading; the page
    // number is checked separately in register 49997.
    QByteArray window;
    for (int i = 0; i < 252; ++i)
        window += char(i * 7);
    m_slave.setBytes(49999, window);
    // No row expects -1, so a page number left over from an earlier row cannot pass for a new
    // selection.
    m_slave.setInt32(49997, -1);
    const int before = m_slave.requestCount();
    QByteArray buffer;
    bool ok = false;
    if (kind == QLatin1String("day"))
        ok = link->ReadDayRecords(buffer, lastIndex, month, day);
    else if (kind == QLatin1String("fiveMinute"))
        ok = link->ReadFiveMinuteRecords(buffer, lastIndex, month, day, hour);
    else if (kind == QLatin1String("hour"))
        ok = link->ReadHourRecords(buffer, lastIndex, month, day);
    else
        ok = link->ReadMonthRecord(buffer, lastIndex, month);
    QVERIFY(ok);
    QCOMPARE(m_slave.int32At(49997), page);
    QCOMPARE(m_slave.requestCount(), before + requests);
    QCOMPARE(buffer.toHex(), window.left(lastIndex + 1).toHex());
}

void tst_MyModbus::dataloggerVarnex()
{
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    QByteArray block;
    for (int i = 0; i < 10; ++i) {
        // A record has 18 bytes, 9 registers: total plus at 0, total minus at 4, error word at 8,
        // date at 10, time at 14. Its 32-bit values are stored high word first, unlike the values
        // read with ReadInteger.
        char record[18];
        qToBigEndian<quint32>(123456u + 1000u * i, record);
        qToBigEndian<quint32>(7u * i, record + 4);
        qToBigEndian<quint16>(quint16(0x0100 + i), record + 8);
        qToBigEndian<quint32>(0x20090307u, record + 10);
        qToBigEndian<quint32>(0x00123400u + i, record + 14);
        block += QByteArray(record, 18);
    }
    // Ten records make 90 registers, so block 181 starts at 9999 + 90 x 181 = 26289.
    m_slave.setBytes(9999 + 90 * 181, block);
    // Empty when the block could not be read, so it is checked before it is used.
    const std::optional<TDataloggerBlock> block181 = ReadDataloggerBlock(*link, 2010, 181);
    QVERIFY(block181);
    const TDataloggerBlock &records = *block181;
    for (int i = 0; i < 10; ++i) {
        const TDataloggerRecord &r = records[size_t(i)];
        QCOMPARE(r.TotalPlusRaw, 123456u + 1000u * i);
        // The raw value counts thousandths: record 0 holds 123456, which is 123.456.
        QCOMPARE(r.TotalPlus, (123456 + 1000 * i) / 1000.0);
        QCOMPARE(r.TotalMinusRaw, 7u * i);
        QCOMPARE(r.ErrorWord, uint16_t(0x0100 + i));
        // The date keeps its packed digits, 0x20090307, and is not converted.
        QCOMPARE(r.Date, 0x20090307u);
        QCOMPARE(r.Time, 0x00123400u + i);
    }
}

void tst_MyModbus::dataloggerKorvel_data()
{
    QTest::addColumn<bool>("floatValues");
    QTest::addColumn<QByteArray>("totalPlus"); // wire order
    QTest::addColumn<double>("expected");
    // 123.5f is 0x42F70000; its low word travels first.
    QTest::newRow("IEEE single") << true << QByteArray::fromHex("000042f7") << 123.5;
    // 123456 is 0x0001E240 and travels high word first here, while the single above travels low
    // word first. The firmware decides between the two readings.
    QTest::newRow("thousandths") << false << QByteArray::fromHex("0001e240") << 123.456;
}

void tst_MyModbus::dataloggerKorvel()
{
    QFETCH(bool, floatValues);
    QFETCH(QByteArray, totalPlus);
    QFETCH(double, expected);
    auto link = openLink(TToolKind::Korvel);
    QVERIFY(link);
    // -0.25f is 0xBE800000.
    const QByteArray record = totalPlus + QByteArray::fromHex("0000be80 0003 20240229 00235959");
    // The same record ten times; checking the last one shows that the reader steps on by 18 bytes
    // each time.
    m_slave.setBytes(9999, record.repeated(10));
    const std::optional<TDataloggerBlock> records = ReadDataloggerBlock(*link, floatValues ? 1027 : 1026, 0);
    QVERIFY(records);
    const TDataloggerRecord &r = (*records)[9];
    QCOMPARE(r.TotalPlus, expected);
    // The same bytes 00 00 BE 80 give -0.25 as a single with its low word first, and 0x0000BE80 =
    // 48768 thousandths, 48.768, as an integer.
    QCOMPARE(r.TotalMinus, floatValues ? -0.25 : double(0xbe80) / 1000.0);
    QCOMPARE(r.ErrorWord, uint16_t(3));
    QCOMPARE(r.Date, 0x20240229u);
    QCOMPARE(r.Time, 0x00235959u);
}

void tst_MyModbus::clockFields()
{
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    // The register read for each kind 0..6. Kind 1 has none, marked by -1.
    const int registers[] = {1017, -1, 2085, 2083, 2087, 2089, 2091};
    for (int kind = 0; kind <= 6; ++kind) {
        // Kind k gets the value 40 + k, so a mix-up of two registers shows in the result.
        if (registers[kind] >= 0)
            m_slave.setInt32(registers[kind], 40 + kind);
    }
    int before = m_slave.requestCount();
    int value = -1;
    // Kind 1 succeeds without any traffic: a read gives 0 and a write has no effect. Kinds outside
    // 0..6 fail, also without a request, as the unchanged count shows.
    QVERIFY(link->ReadClockField(1, value));
    QCOMPARE(value, 0);
    QVERIFY(link->WriteClockField(1, 5));
    QVERIFY(!link->ReadClockField(7, value));
    QVERIFY(!link->ReadClockField(-1, value));
    QVERIFY(!link->WriteClockField(7, 5));
    QCOMPARE(m_slave.requestCount(), before);
    for (const int kind : {0, 2, 3, 4, 5, 6}) {
        QVERIFY(link->ReadClockField(kind, value));
        QCOMPARE(value, 40 + kind);
    }
    // Kind 0 is read from 1017 but written to 2093; kind 3 uses 2083 for both.
    QVERIFY(link->WriteClockField(0, 77));
    QCOMPARE(m_slave.int32At(2093), 77);
    QVERIFY(link->WriteClockField(3, 23));
    QCOMPARE(m_slave.int32At(2083), 23);
}

// The rows stand in pairs on either side of the firmware at which the registers change: 2138 and
// 2139 for Varnex, 1033 and 1034 for Korvel.
void tst_MyModbus::timeAndDateByFirmware_data()
{
    QTest::addColumn<TToolKind>("tool");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("timeRegister");
    QTest::addColumn<int>("dateRegister");
    QTest::newRow("Varnex 2138") << TToolKind::Varnex << 2138 << 2087 << 2085;
    QTest::newRow("Varnex 2139") << TToolKind::Varnex << 2139 << 3035 << 3033;
    QTest::newRow("Korvel 1033") << TToolKind::Korvel << 1033 << 2041 << 2039;
    QTest::newRow("Korvel 1034") << TToolKind::Korvel << 1034 << 4055 << 4053;
}

void tst_MyModbus::timeAndDateByFirmware()
{
    QFETCH(TToolKind, tool);
    QFETCH(int, firmware);
    QFETCH(int, timeRegister);
    QFETCH(int, dateRegister);
    auto link = openLink(tool);
    QVERIFY(link);
    // The clock operations are given no firmware number; it has to come from register 1011.
    m_slave.setInt32(1011, firmware);
    // Every candidate register holds its own number, so the value read tells which one was used.
    for (const int address : {2041, 4055, 2087, 3035, 2039, 4053, 2085, 3033})
        m_slave.setInt32(address, address);
    const auto time = ClockOperations::ReadTime(*link);
    // Only a missing answer is excluded, because a register number such as 2087 need not be a
    // valid packed time.
    QVERIFY(time.Status != ClockOperations::TStatus::NoAnswer);
    QCOMPARE(time.Packed, uint32_t(timeRegister));
    const auto date = ClockOperations::ReadDate(*link);
    QVERIFY(date.Status != ClockOperations::TStatus::NoAnswer);
    QCOMPARE(date.Packed, uint32_t(dateRegister));
    // Second 56, minute 34, hour 12 are packed as decimal digits in hex, hour first: 0x00123456.
    QVERIFY(ClockOperations::WriteTime(*link, {56, 34, 12}).Done());
    QCOMPARE(m_slave.int32At(timeRegister), 0x00123456);
    // Day 29, month 2, year 2024 become 0x20240229, in a leap year so that the day exists.
    QVERIFY(ClockOperations::WriteDate(*link, {29, 2, 2024}).Done());
    QCOMPARE(m_slave.int32At(dateRegister), 0x20240229);
}

// The registers of point 2 for each tool: the calibration value and the measured value.
void tst_MyModbus::calibration_data()
{
    QTest::addColumn<TToolKind>("tool");
    QTest::addColumn<int>("pointRegister");
    QTest::addColumn<int>("measuredRegister");
    QTest::newRow("Varnex") << TToolKind::Varnex << 4005 << 4011;
    QTest::newRow("Korvel") << TToolKind::Korvel << 4021 << 4027;
}

void tst_MyModbus::calibration()
{
    QFETCH(TToolKind, tool);
    QFETCH(int, pointRegister);
    QFETCH(int, measuredRegister);
    auto link = openLink(tool);
    QVERIFY(link);
    const int before = m_slave.requestCount();
    int32_t value = 0;
    int32_t measured = 0;
    // Points 0 and 4 are refused before anything is sent, so the request count must stand still.
    QVERIFY(!link->WriteCalibrationPoint(0, 1));
    QVERIFY(!link->WriteCalibrationPair(4, 1, 2));
    QVERIFY(!link->ReadCalibrationPoint(4, value));
    QVERIFY(!link->ReadCalibrationPair(0, value, measured));
    QCOMPARE(m_slave.requestCount(), before);

    QVERIFY(link->WriteCalibrationPair(2, 1111, -2222));
    QCOMPARE(m_slave.int32At(pointRegister), 1111);
    QCOMPARE(m_slave.int32At(measuredRegister), -2222);
    QVERIFY(link->ReadCalibrationPair(2, value, measured));
    QCOMPARE(value, 1111);
    QCOMPARE(measured, -2222);
    // Writing the point alone must leave the measured value of the pair in place, as the last
    // check shows.
    QVERIFY(link->WriteCalibrationPoint(2, 3333));
    QVERIFY(link->ReadCalibrationPoint(2, value));
    QCOMPARE(value, 3333);
    QCOMPARE(m_slave.int32At(measuredRegister), -2222);
}

void tst_MyModbus::sendIntegerDoesNotWait()
{
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    // Cleared first, so that the value seen below can only come from this restart.
    m_slave.setInt32(4043, 0);
    const int before = m_slave.requestCount();
    RestartMeter(*link);
    // The call returns before the slave has the request, so the register is polled.
    QTRY_COMPARE_WITH_TIMEOUT(m_slave.int32At(4043), 0x01010101, Long);
    // Sent once: a command that awaits no answer must not be repeated.
    QCOMPARE(m_slave.requestCount(), before + 1);
    // The unawaited answer does not disturb the next operation.
    int32_t value = 0;
    m_slave.setInt32(500, 99);
    // The slave has answered the restart as well; the link must not take that answer for the one
    // to this read.
    QVERIFY(link->ReadInteger(500, value));
    QCOMPARE(value, 99);
    // A request that cannot start is the one outcome this call reports.
    link->Close();
    QVERIFY(!link->SendInteger(4043, 0x01010101));
}

void tst_MyModbus::threeAttempts()
{
    auto link = openLink(TToolKind::Varnex, 100);
    QVERIFY(link);
    m_slave.setInt32(600, 6);
    int32_t value = 0;
    int before = m_slave.requestCount();
    // Far more silent answers than the link makes attempts, so none of them succeeds.
    m_slave.setSilent(1000);
    QVERIFY(!link->ReadInteger(600, value));
    // Polled because the slave counts on its own side and may lag behind the link giving up.
    QTRY_COMPARE_WITH_TIMEOUT(m_slave.requestCount(), before + 3, Long);
    QCOMPARE(link->Master().LastError(), ModbusFrame::TModbusError::Timeout);

    // Two silent attempts, then the answer: a slower time-out, as the third must not miss it.
    link.reset();
    // Both links use COM 1, so the first had to be released before this one is opened.
    link = openLink(TToolKind::Varnex, 1000);
    QVERIFY(link);
    before = m_slave.requestCount();
    // Also replaces what is left of the 1000 silent answers.
    m_slave.setSilent(2);
    QVERIFY(link->ReadInteger(600, value));
    QCOMPARE(value, 6);
    // Two unanswered requests and the answered one.
    QCOMPARE(m_slave.requestCount(), before + 3);
}

void tst_MyModbus::exceptionAnswersFailFast()
{
    // A long time-out: each exception answer is taken at once, never waited out.
    auto link = openLink(TToolKind::Varnex, 30000);
    QVERIFY(link);
    // Exception code 2 is the illegal data address answer; it stays switched on for all the
    // attempts.
    m_slave.setException(2);
    const int before = m_slave.requestCount();
    int32_t value = 0;
    QVERIFY(!link->ReadInteger(600, value));
    // An exception answer does not end the operation: it is still tried three times, only without
    // waiting for the time-out.
    QCOMPARE(m_slave.requestCount(), before + 3);
    QCOMPARE(link->Master().LastError(), ModbusFrame::TModbusError::IllegalAddress);
}

void tst_MyModbus::slaveNeedsTimeKeepsWaiting()
{
    // A pty pair of its own on COM 3, since the answers here are written by hand and the shared
    // slave holds COM 1.
    PtyPair pty;
    QVERIFY(pty.start());
    IniFile ini(Places::ToolIni(TToolKind::Varnex));
    QVERIFY(ini.WriteString(QStringLiteral("ComPorts"), QStringLiteral("3"), pty.deviceA()));
    TMyModbus link(TToolKind::Varnex);
    TLinkConfig config;
    config.ComPort = 3;
    config.DeviceAddress = SlaveId;
    config.Timeout = Long;
    link.Configure(config);
    QVERIFY(link.Open());

    // A scripted slave: "needs more time" first, the answer once the master has taken that in.
    QSerialPort peer;
    peer.setPortName(pty.deviceB());
    QVERIFY(peer.open(QIODevice::ReadWrite));
    int requests = 0;
    QByteArray received;
    // The peer lives in the test's own thread, so this runs only because the link processes events
    // while it waits.
    connect(&peer, &QSerialPort::readyRead, this, [&] {
        received += peer.readAll();
        // A read request has 8 bytes: slave, function, two each for register, count and checksum.
        // They may arrive in pieces, so they are collected first.
        if (received.size() >= 8) {
            ++requests;
            received.clear();
            // Slave 17 (0x11), function 3 with the error bit (0x83), exception code 5, then the
            // checksum.
            peer.write(QByteArray::fromHex("11830580f6"));
        }
    });
    // The real answer is sent only after the master has reported the delay, so the two frames
    // cannot run together on the line. It carries four data bytes, 56 78 12 34.
    connect(&link.Master(), &TModbusM::Error, this, [&] {
        if (link.Master().LastError() == ModbusFrame::TModbusError::SlaveNeedsTime)
            peer.write(QByteArray::fromHex("110304567812347714"));
    });
    int32_t value = 0;
    QVERIFY(link.ReadInteger(2, value));
    QCOMPARE(value, 0x12345678);
    // Code 5 means the request was accepted, so the link must go on waiting and not send it again.
    QCOMPARE(requests, 1);
}

void tst_MyModbus::operationInsideAWait()
{
    auto link = openLink(TToolKind::Varnex);
    QVERIFY(link);
    m_slave.setInt32(700, 70);
    m_slave.setInt32(710, 71);
    // A window's timer fires while the link waits and starts an operation of its own.
    bool innerDone = false;
    bool innerOk = false;
    int32_t inner = 0;
    // A timer of 0 ms fires at the first turn of the event loop, which happens inside the wait of
    // the outer read.
    QTimer::singleShot(0, this, [&] {
        innerOk = link->ReadInteger(710, inner);
        innerDone = true;
    });
    int32_t outer = 0;
    QVERIFY(link->ReadInteger(700, outer));
    QCOMPARE(outer, 70);
    // The timer's function refers to local variables, so it must have finished before the test
    // returns.
    QTRY_VERIFY_WITH_TIMEOUT(innerDone, Long);
    // The inner one started while the outer waited and met a busy master. Either every attempt did
    // and the value stays untouched, or a retry came after the outer's answer and got its own; it
    // never takes the outer's answer.
    QCOMPARE(inner, innerOk ? 71 : 0);
}

bool tst_MyModbus::startPymodbus(const QStringList &presets)
{
    m_pymodbus.setProgram(QStringLiteral("/usr/bin/python3"));
    m_pymodbus.setArguments(QStringList{QStringLiteral(FLOW_TEST_SUPPORT_DIR "/pymodbus_rtu_slave.py"),
                                        m_pyPty.deviceB(), QString::number(SlaveId), QStringLiteral("2100")} +
                            presets);
    // Errors of the script appear in the test's output, while its standard output stays free for
    // the "ready" line.
    m_pymodbus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_pymodbus.start();
    if (!m_pymodbus.waitForStarted(Long))
        return false;
    // One limit for the whole start: each further wait gets only the time that remains.
    QDeadlineTimer bound(Long);
    while (!m_pymodbus.canReadLine() && !bound.hasExpired()) {
        if (!m_pymodbus.waitForReadyRead(int(bound.remainingTime())))
            return false;
    }
    // After the deadline the line read is empty or incomplete, so the result is false.
    return m_pymodbus.readLine().trimmed() == "ready";
}

// Repeats the main exchanges against a second, unrelated Modbus implementation, so that a
// misreading shared with the first slave would come to light.
void tst_MyModbus::againstPymodbus()
{
    // 0x4241 holds "AB" and 0x43 holds "C" followed by a zero, which together read as "ABC".
    QVERIFY(startPymodbus(
        {QStringLiteral("1011=2139"), QStringLiteral("300=0x4241"), QStringLiteral("301=0x43")}));
    TMyModbus link(TToolKind::Varnex);
    TLinkConfig config;
    config.ComPort = 2;
    config.DeviceAddress = SlaveId;
    config.Timeout = 5000;
    link.Configure(config);
    QVERIFY(link.Open());

    int version = 0;
    QVERIFY(link.ReadFirmwareVersion(version));
    QCOMPARE(version, 2139);
    QString text;
    QVERIFY(link.ReadText(300, text, 4));
    QCOMPARE(text, QStringLiteral("ABC"));
    QVERIFY(link.WriteInteger(200, 0x12345678));
    QByteArray block;
    // Reads back the raw bytes of the integer just written, so the word order is checked apart
    // from ReadInteger.
    QVERIFY(link.ReadBlock(block, 3, 4, 200));
    QCOMPARE(block.toHex(' '), QByteArray("56 78 12 34"));
    int32_t value = 0;
    QVERIFY(link.ReadInteger(200, value));
    QCOMPARE(value, 0x12345678);
    // Three characters in four bytes: the padding zero must end the text when it is read back.
    QVERIFY(link.WriteText(310, QStringLiteral("xyz"), 4));
    QVERIFY(link.ReadText(310, text, 4));
    QCOMPARE(text, QStringLiteral("xyz"));
    // Beyond its registers pymodbus answers with exception 2.
    QVERIFY(!link.ReadInteger(3000, value));
    QCOMPARE(link.Master().LastError(), ModbusFrame::TModbusError::IllegalAddress);
}

// The tests need an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_MyModbus)
#include "tst_MyModbus.moc"
