/*
 * Checks how saved devices are turned into connection settings, and which names are offered for
 * one that was mistyped. Each test that touches the disk makes its own TempDataHome, and
 * writeDevices puts a Devices.ini into the tool's folder there. DeviceList then finds that file
 * through the tool kind alone, so the home has to exist before the first call.
 */
#include "support/TempDataHome.h"

#include "link/MyCommunicationClass.h"
#include "operations/DeviceList.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The device list as the start dialog writes it, read by a program that connects by name.
class tst_DeviceList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void savedDevice_data();
    void savedDevice();
    void unknownName();
    void closestNames_data();
    void closestNames();
};

namespace {
// QVERIFY in a helper records the failure but returns from the helper alone; the calling test runs
// on and meets a missing or empty list.
void writeDevices(const TempDataHome &home, const QString &tool, const QByteArray &contents)
{
    // QFile creates the file but not its folder, so the path has to be made first.
    QDir().mkpath(home.toolFolder(tool));
    QFile file(home.toolFolder(tool) + QStringLiteral("Devices.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Three devices, CR LF as the start dialog writes them; numbers beyond the controls' ranges are
// held to them, and missing keys take a new device's defaults.
const QByteArray Devices = "[Pump station]\r\nDeviceType=0\r\nModbusSlaveID=12\r\nModbusComPort=3\r\n"
                           "ModbusBaudRate=3\r\nModbusParity=1\r\nModbusTimeout=2\r\nModbusRTS=1\r\n"
                           "[Gateway]\r\nDeviceType=2\r\nGPRSIPAddress=10.0.0.7\r\nGPRSPort=502\r\n"
                           "GPRSModbusSlaveID=900\r\n"
                           "[Well 4]\r\nDeviceType=1\r\nRSSerNo=0765432\r\nRSComPort=7\r\nRSTimeout=99\r\n";
} // namespace

void tst_DeviceList::savedDevice_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("comPort");
    // A code, not the list index stored in the file: the stored index 3 becomes 9.
    QTest::addColumn<int>("baudCode");
    QTest::addColumn<int>("parityCode");
    QTest::addColumn<int>("stopBitsCode");
    // The file holds seconds: ModbusTimeout=2 is expected as 2000.
    QTest::addColumn<int>("timeoutMs");
    // Not the stored number either: ModbusRTS=1 is expected as 2.
    QTest::addColumn<int>("rtsCode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("hostPort");
    // Varnex baud index 3 is 38400 (code 9); parity index 1 is odd, one stop bit.
    QTest::newRow("serial Modbus") << "Varnex"
                                   << "Pump station" << int(pkModbusRtu) << 12 << 3 << 9 << 1 << 0 << 2000
                                   << 2 << "0.0.0.0" << 987;
    // Korvel's list: index 3 is 38400 as well, but its default parity is "None, 1 stopbit".
    QTest::newRow("Korvel's lists") << "Korvel"
                                    << "pump STATION" << int(pkModbusRtu) << 12 << 3 << 9 << 1 << 0 << 2000
                                    << 2 << "0.0.0.0" << 987;
    // The stored slave address 900 is cut to 247. The section has no serial keys, so baud code 8
    // and the 3000 ms time-out are defaults.
    QTest::newRow("gateway, slave held to 247")
        << "Varnex"
        << "Gateway" << int(pkModbusTcp) << 247 << 0 << 8 << 0 << 0 << 3000 << 0 << "10.0.0.7" << 502;
    // The serial number 0765432 is read as decimal despite its leading zero, and 99 s is cut to 60
    // s, or 60000 ms.
    QTest::newRow("proprietary, time-out held to 60 s")
        << "Lunor"
        << "Well 4" << int(pkLunorSerial) << 765432 << 7 << 6 << 0 << 0 << 60000 << 0 << "0.0.0.0" << 987;
}

void tst_DeviceList::savedDevice()
{
    QFETCH(QString, tool);
    QFETCH(QString, name);
    const TempDataHome home;
    writeDevices(home, tool, Devices);
    // Any tool name other than the two tested here counts as Varnex.
    const TToolKind kind = tool == QStringLiteral("Korvel")  ? TToolKind::Korvel
                           : tool == QStringLiteral("Lunor") ? TToolKind::Lunor
                                                             : TToolKind::Varnex;
    // The names come in the order of the file, not sorted: Gateway follows Pump station.
    QCOMPARE(DeviceList::Names(kind), (QStringList{"Pump station", "Gateway", "Well 4"}));
    // The lookup ignores case: the Korvel row asks for "pump STATION" and must get the section
    // [Pump station].
    const std::optional<TConnectionSettings> s = DeviceList::Settings(kind, name);
    // Stops the test before the empty optional would be dereferenced below.
    QVERIFY(s);
    QTEST(int(s->Protocol), "protocol");
    QTEST(int(s->Address), "address");
    QTEST(int(s->ComPort), "comPort");
    QTEST(int(s->BaudCode), "baudCode");
    QTEST(int(s->ParityCode), "parityCode");
    QTEST(int(s->StopBitsCode), "stopBitsCode");
    QTEST(int(s->TimeoutMs), "timeoutMs");
    QTEST(int(s->RtsCode), "rtsCode");
    QTEST(s->HostAddress, "host");
    QTEST(s->HostPort, "hostPort");
}

void tst_DeviceList::unknownName()
{
    const TempDataHome home;
    // No Devices.ini exists yet; that has to give an empty result just as an unknown name does.
    QVERIFY(!DeviceList::Settings(TToolKind::Varnex, QStringLiteral("Pump station")));
    writeDevices(home, QStringLiteral("Varnex"), Devices);
    // The beginning of a saved name is not enough for a match, so a shortened name cannot connect
    // to the wrong device.
    QVERIFY(!DeviceList::Settings(TToolKind::Varnex, QStringLiteral("Pump")));
}

void tst_DeviceList::closestNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("closest");
    const QStringList names = {QStringLiteral("Pump station 1"), QStringLiteral("Pump station 12"),
                               QStringLiteral("Well 7"), QStringLiteral("Gateway"), QStringLiteral("Well 8")};
    // Two names contain the typed text and come first; the third place is still filled, with the
    // next nearest name.
    QTest::newRow("part of names, in list order")
        << names << QStringLiteral("pump station") << QStringList{names[0], names[1], names[2]};
    // Gateway is one letter away. Well 7 and Well 8 are equally far, so they keep their order in
    // the list.
    QTest::newRow("a letter wrong") << names << QStringLiteral("Gatewey")
                                    << QStringList{names[3], names[2], names[4]};
    // Well 7 and Well 8 each differ by one character and tie in list order; Gateway only fills the
    // last place.
    QTest::newRow("a number wrong") << names << QStringLiteral("Well 9")
                                    << QStringList{names[2], names[4], names[3]};
    QTest::newRow("no devices") << QStringList() << QStringLiteral("Well") << QStringList();
}

// A mistyped name in a list of thousands names a few near it, not every device.
void tst_DeviceList::closestNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, typed);
    // At most three names are wanted; an empty list gives an empty answer, not an error.
    QTEST(DeviceList::Closest(names, typed, 3), "closest");
}

QTEST_GUILESS_MAIN(tst_DeviceList)
#include "tst_DeviceList.moc"
