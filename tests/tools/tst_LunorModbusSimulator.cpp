// The simulator's Lunor meter over Modbus (firmware 203 and 210, the program's demo values and
// address maps) against libmodbus's master, on the serial line and behind the TCP gateway.

#include "support/LibModbusMaster.h"
#include "support/SimulatorProcess.h"

#include <QProcess>
#include <QtTest>

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A 32-bit value from four wire bytes: the low register first, each register high byte first.
uint32_t valueAt(const QByteArray &bytes, int at)
{
    const auto b = [&bytes, at](int i) { return uint32_t(uint8_t(bytes[at + i])); };
    return b(2) << 24 | b(3) << 16 | b(0) << 8 | b(1);
}

// A total as the online block carries it: whole m3 and the millionths beyond them.
int64_t millionths(const QByteArray &block, int at)
{
    return int64_t(valueAt(block, at)) * 1000000 + valueAt(block, at + 4);
}

bool start(SimulatorProcess &sim, LibModbusMaster &master, bool tcp)
{
    return tcp ? sim.startTcp() && master.openTcp(sim.tcpPort())
               : sim.startSerial() && master.openSerial(sim.linkDevice());
}

void addTransports()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("firmware");
    QTest::newRow("serial 203") << false << 203;
    QTest::newRow("tcp 203") << true << 203;
    QTest::newRow("serial 210") << false << 210;
    QTest::newRow("tcp 210") << true << 210;
}

#define START_LUNOR(sim, master, ...)                                                                        \
    QFETCH(bool, tcp);                                                                                       \
    QFETCH(int, firmware);                                                                                   \
    SimulatorProcess sim(TToolKind::Lunor);                                                                  \
    sim.setArguments(QStringList{"--firmware", QString::number(firmware)} + QStringList{__VA_ARGS__});       \
    LibModbusMaster master;                                                                                  \
    QVERIFY(start(sim, master, tcp))
} // namespace

class tst_LunorModbusSimulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void identity_data() { addTransports(); }
    void identity();
    void passwords_data();
    void passwords();
    void onlineBlock_data() { addTransports(); }
    void onlineBlock();
    void calibration_data() { addTransports(); }
    void calibration();
    void clockFields_data() { addTransports(); }
    void clockFields();
    void statisticsPages_data();
    void statisticsPages();
    void modem();
};

void tst_LunorModbusSimulator::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    QTest::newRow("serial number") << QStringList{"--serial-number", "5"} << "--serial-number is for a Lunor";
    QTest::newRow("stream period") << QStringList{"--stream-ms", "100"} << "--stream-ms is for a Lunor";
}

void tst_LunorModbusSimulator::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QProcess process;
    process.start(QStringLiteral(FLOW_SIMULATOR_PATH),
                  QStringList{"--tcp", "0", "--meter", "lunor", "--firmware", "203"} + arguments);
    QVERIFY(process.waitForFinished(15000));
    QCOMPARE(process.exitCode(), 2);
    const QString text = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(text.contains(output), qPrintable(text));
}

void tst_LunorModbusSimulator::identity()
{
    START_LUNOR(sim, master);
    QCOMPARE(master.value(1011), uint32_t(firmware));
    QCOMPARE(master.value(1019), 1u); // memory module
    QCOMPARE(master.value(4001), 5210044u); // UNIT_NO of the demo values
    QCOMPARE(master.value(3999), 50u);      // DIAMETER

    SimulatorProcess without(TToolKind::Lunor);
    without.setArguments({"--firmware", QString::number(firmware), "--no-memory-module"});
    LibModbusMaster other;
    QVERIFY(start(without, other, tcp));
    QCOMPARE(other.value(1019), 0u);
}

void tst_LunorModbusSimulator::passwords_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("address");
    QTest::addColumn<uint32_t>("password");
    QTest::newRow("user, serial 203") << false << 203 << 0 << 1111u;
    QTest::newRow("service, tcp 203") << true << 203 << 2 << 2222u;
    QTest::newRow("factory, serial 210") << false << 210 << 4 << 3333u;
    QTest::newRow("authorize, tcp 210") << true << 210 << 6 << 4444u;
}

void tst_LunorModbusSimulator::passwords()
{
    QFETCH(int, address);
    QFETCH(uint32_t, password);
    START_LUNOR(sim, master);
    QCOMPARE(master.value(address), 0u);
    QVERIFY(master.write(address, password + 1));
    QCOMPARE(master.value(address), 2u); // refused
    QVERIFY(master.write(address, password));
    QCOMPARE(master.value(address), 1u);
    QVERIFY(master.write(address, 0)); // logout
    QCOMPARE(master.value(address), 0u);
}

void tst_LunorModbusSimulator::onlineBlock()
{
    START_LUNOR(sim, master);
    const QByteArray block = master.read(99, 26);
    QCOMPARE(block.size(), 52);
    QCOMPARE(block.left(4).toHex(), hex("1B20 0000").toHex()); // flow 6.944 l/s, the demo FLOW_RANGE
    // Reverse total 2.345 m3 while the flow runs forward: 2 and 345000 millionths.
    QCOMPARE(block.mid(28, 8).toHex(), hex("0002 0000 43A8 0005").toHex());
    // Temperature 21.5; unit indexes 4 (flow), 2 (volume), 0 (temperature) from the demo values.
    QCOMPARE(block.mid(36).toHex(), hex("00D7 0000 0004 0000 0002 0000 0000 0000").toHex());

    const int64_t forward = millionths(block, 20);
    QVERIFY2(forward >= 1234567000 && forward < 1300000000, QByteArray::number(forward));
    QCOMPARE(millionths(block, 12), forward); // the aux counter runs with the forward one
    QCOMPARE(millionths(block, 4), forward - 2345000);
    QVERIFY(valueAt(block, 24) < 1000000);
    // The totals run on with the flow.
    QTRY_VERIFY(millionths(master.read(99, 26), 20) > forward);
}

void tst_LunorModbusSimulator::calibration()
{
    START_LUNOR(sim, master);
    // The demo values: points 694, 3472, 6944 at 4009, 4011, 4013, measured values 10342, 51655,
    // 103280 at 4015, 4019, 4023; ZERO_FLOW 0 at 4017 and SENSOR_CONSTANT 102345 at 4021 between them.
    QCOMPARE(master.read(4009, 16).toHex(),
             hex("02B6 0000 0D90 0000 1B20 0000 2866 0000 0000 0000 C9C7 0000 8FC9 0001 9370 0001").toHex());
    QVERIFY(master.write(4011, 4000));
    QVERIFY(master.write(4019, 40000));
    QCOMPARE(master.read(4011, 2).toHex(), hex("0FA0 0000").toHex());
    QCOMPARE(master.read(4019, 2).toHex(), hex("9C40 0000").toHex());
    QCOMPARE(sim.value(4011), 4000);
    // ZERO_FLOW of the map is a plain register: the map names no constant for it.
    QVERIFY(master.write(4017, 1));
    QCOMPARE(master.value(4017), 1u);
}

void tst_LunorModbusSimulator::clockFields()
{
    START_LUNOR(sim, master, "--clock", "2026-03-07T12:34:00");
    // Hours, minutes, day, month, year - 2000 at 2083..2091; a minute leaves room for a slow machine.
    QCOMPARE(master.value(2083), 12u);
    QVERIFY(master.value(2085) - 34u <= 1u);
    QCOMPARE(master.value(2087), 7u);
    QCOMPARE(master.value(2089), 3u);
    QCOMPARE(master.value(2091), 26u);
    QVERIFY(master.write(2087, 28));
    QVERIFY(master.write(2089, 2));
    QVERIFY(master.write(2083, 23));
    QCOMPARE(master.value(2087), 28u);
    QCOMPARE(master.value(2089), 2u);
    QCOMPARE(master.value(2083), 23u);
    // A day the month lacks leaves the clock alone.
    QVERIFY(master.write(2087, 30));
    QCOMPARE(master.value(2087), 28u);
}

void tst_LunorModbusSimulator::statisticsPages_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("head");
    // Month 3 of 2026, the 20th at 10:00.
    QTest::newRow("five minutes, serial 203") << false << 203 << 3 * 300 + 3 + 19 * 8 << hex("14031A");
    QTest::newRow("hours, tcp 210") << true << 210 << 3 * 300 + 20 + 247 << QByteArray();
    QTest::newRow("days 1..16, serial 210") << false << 210 << 3 * 300 + 279 << hex("01031A");
    QTest::newRow("days 17..31, tcp 203") << true << 203 << 3 * 300 + 280 << hex("11031A");
    QTest::newRow("month, serial 203") << false << 203 << 3 * 300 + 281 << hex("00031A");
}

void tst_LunorModbusSimulator::statisticsPages()
{
    QFETCH(int, page);
    QFETCH(QByteArray, head);
    const QString clock = QStringLiteral("2026-03-20T10:00:00");
    START_LUNOR(sim, master, "--clock", clock);
    // The meter of the proprietary protocol with the same clock holds the same pages.
    SimulatorProcess proprietary(TToolKind::Lunor);
    proprietary.setArguments({"--clock", clock});
    QVERIFY(proprietary.startSerial(2));
    const QByteArray expected = proprietary.page(page);
    QCOMPARE(expected.size(), 252);

    QVERIFY(master.write(49997, uint32_t(page)));
    QCOMPARE(master.value(49997), uint32_t(page));
    const QByteArray window = master.read(49999, 64) + master.read(50063, 62);
    QCOMPARE(window.toHex(), expected.toHex());
    QCOMPARE(window.left(head.size()).toHex(), head.toHex());
}

void tst_LunorModbusSimulator::modem()
{
    SimulatorProcess sim(TToolKind::Lunor);
    sim.setArguments({"--firmware", "210"});
    LibModbusMaster master;
    QVERIFY(start(sim, master, false));
    QCOMPARE(master.value(1015), 1u);  // GSM_PRESSENT
    QCOMPARE(master.value(2640), 987u); // GSM_PORT of the demo values
    QCOMPARE(master.value(1021), 171969545u); // GSM_IP
    // GSM_GATEWAY0 "internet": two characters a register, the first in the low byte.
    QCOMPARE(master.read(2650, 5).toHex(), hex("6E69 6574 6E72 7465 0000").toHex());
}

QTEST_GUILESS_MAIN(tst_LunorModbusSimulator)
#include "tst_LunorModbusSimulator.moc"
