/*
 * Feeds command lines to FlowctlOptions::Parse() and checks the connection it returns or the error
 * it throws. Two tests run from tables: Qt Test calls the _data slot first and then the test once
 * per row. The last test writes a device list under a TempDataHome and looks a saved device up by
 * name. No link is opened: only the parsed values and errors are compared.
 */
#include "support/TempDataHome.h"

#include "console/FlowctlOptions.h"
#include "console/Report.h"
#include "link/MyCommunicationClass.h"

#include <QDir>
#include <QFile>
#include <QTest>

// flowctl's command line: the connection it builds, and every mistake refused with a usage error
// before anything is opened.
class tst_FlowctlOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connection_data();
    void connection();
    void refused_data();
    void refused();
    void deviceFromTheList();
};

namespace {
// Runs of spaces count as one separator here, so no empty words reach the parser.
QStringList words(const char *line)
{
    return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
} // namespace

void tst_FlowctlOptions::connection_data()
{
    // The values after each row name must follow this order and these types; enum values are cast
    // to int to fit the columns.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("comPort");
    QTest::addColumn<int>("baudCode");
    QTest::addColumn<int>("parityCode");
    QTest::addColumn<int>("stopBitsCode");
    QTest::addColumn<int>("timeoutMs");
    // Varnex's new device: 9600 baud, even parity, one stop bit, 1 s.
    QTest::newRow("Varnex defaults") << "--tool varnex --com 2 identify" << int(pkModbusRtu) << 1 << 2 << 6
                                     << 2 << 0 << 1000;
    // Korvel's: no parity.
    QTest::newRow("Korvel defaults") << "--tool KORVEL --port /dev/ttyUSB0 identify" << int(pkModbusRtu) << 1
                                     << 0 << 6 << 0 << 0 << 1000;
    // none2 fills two fields at once: parity code 0 and stop bits code 2, where the rows above
    // have 0. The rate of 115200 is code 12 for korvel; the refused() table has the same rate
    // turned down for varnex.
    QTest::newRow("line settings")
        << "--tool korvel --com 4 --baud 115200 --parity none2 --slave 17 --timeout 250 identify"
        << int(pkModbusRtu) << 17 << 4 << 12 << 0 << 2 << 250;
    // An option may carry its value after '=' as well. Without a COM port the port number is 0,
    // and the default timeout is 3000 ms instead of the serial 1000.
    QTest::newRow("gateway") << "--tool varnex --tcp 10.0.0.7:502 --slave=3 identify" << int(pkModbusTcp) << 3
                             << 0 << 8 << 0 << 0 << 3000;
    // For this protocol the serial number takes the place of the slave address.
    QTest::newRow("Lunor protocol") << "--tool lunor --com 3 --serial-number 7654321 clock get"
                                    << int(pkLunorSerial) << 7654321 << 3 << 6 << 0 << 0 << 1000;
    QTest::newRow("demo") << "--tool lunor --demo identify" << int(pkDemo) << 0 << 0 << 0 << 0 << 0 << 1000;
}

void tst_FlowctlOptions::connection()
{
    QFETCH(QString, line);
    // Split without SkipEmptyParts, so the rows of this table need single spaces between words.
    const TFlowctlOptions o = FlowctlOptions::Parse(line.split(QLatin1Char(' ')));
    QTEST(int(o.Connection.Protocol), "protocol");
    QTEST(int(o.Connection.Address), "address");
    QTEST(int(o.Connection.ComPort), "comPort");
    QTEST(int(o.Connection.BaudCode), "baudCode");
    QTEST(int(o.Connection.ParityCode), "parityCode");
    QTEST(int(o.Connection.StopBitsCode), "stopBitsCode");
    QTEST(int(o.Connection.TimeoutMs), "timeoutMs");
    QVERIFY(!o.Command.isEmpty());
}

void tst_FlowctlOptions::refused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("password on the command line") << "--tool varnex --demo --password 1111 identify"
                                                  << "passwords are never taken from the command line";
    QTest::newRow("password as option=value") << "--tool varnex --demo --password=1111 identify"
                                              << "passwords are never taken from the command line";
    QTest::newRow("no tool") << "--demo identify"
                             << "--tool";
    QTest::newRow("unknown tool") << "--tool vortex --demo identify"
                                  << "--tool is korvel";
    QTest::newRow("no connection") << "--tool varnex identify"
                                   << "no connection";
    QTest::newRow("two connections") << "--tool varnex --com 1 --tcp host:502 identify"
                                     << "choose one connection";
    QTest::newRow("baud outside the tool's list") << "--tool varnex --com 1 --baud 115200 identify"
                                                  << "--baud is one of";
    // The highest Modbus slave address is 247, so 248 is the first value past the range.
    QTest::newRow("slave out of range") << "--tool varnex --com 1 --slave 248 identify"
                                        << "--slave takes";
    QTest::newRow("TCP without a port") << "--tool varnex --tcp 10.0.0.7 identify"
                                        << "--tcp takes";
    QTest::newRow("serial number for Varnex") << "--tool varnex --com 1 --serial-number 5 identify"
                                              << "--serial-number is for Lunor";
    QTest::newRow("unknown option") << "--tool varnex --demo --force identify"
                                    << "unknown option --force";
    QTest::newRow("value missing at the end") << "--tool varnex --demo identify --timeout"
                                              << "--timeout needs a value";
    QTest::newRow("no command") << "--tool varnex --demo"
                                << "no command";
    QTest::newRow("interval too short") << "--tool varnex --demo live --interval 0"
                                        << "--interval takes";
    QTest::newRow("level") << "--tool varnex --demo --level admin identify"
                           << "--level is";
}

void tst_FlowctlOptions::refused()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    try {
        // The temporary byte array lives until the end of this statement, long enough for words()
        // to copy it into a QString.
        FlowctlOptions::Parse(words(line.toLatin1().constData()));
        QFAIL("accepted");
    } catch (const EFlowctl &error) {
        QCOMPARE(error.Code, ecUsage);
        // Only a fragment is compared, so the rest of the wording may change; on a failure the
        // whole message is printed.
        QVERIFY2(error.Message.contains(message), qPrintable(error.Message));
    }
}

void tst_FlowctlOptions::deviceFromTheList()
{
    const TempDataHome home;
    QDir().mkpath(home.toolFolder(QStringLiteral("Varnex")));
    // toolFolder() is joined to the file name without a separator, so its result has to end with
    // one.
    QFile devices(home.toolFolder(QStringLiteral("Varnex")) + QStringLiteral("Devices.ini"));
    QVERIFY(devices.open(QIODevice::WriteOnly));
    devices.write("[Pump station]\r\nDeviceType=0\r\nModbusSlaveID=12\r\nModbusComPort=3\r\n");
    // Closed first, so that the buffered text is in the file when Parse() reads it.
    devices.close();
    // The words are given as a list because the device name holds a space, which splitting a line
    // would cut. "pump STATION" has to find the saved "Pump station", so names match regardless of
    // case.
    const TFlowctlOptions o =
        FlowctlOptions::Parse(QStringList{"--tool", "varnex", "--device", "pump STATION", "identify"});
    QCOMPARE(int(o.Connection.Protocol), int(pkModbusRtu));
    QCOMPARE(o.Connection.Address, 12);
    QCOMPARE(o.Connection.ComPort, 3);
    // A saved device may still be opened in demo mode, as in the start dialog.
    QCOMPARE(int(FlowctlOptions::Parse(
                     QStringList{"--tool", "varnex", "--device", "Pump station", "--demo", "identify"})
                     .Connection.Protocol),
             int(pkDemo));
    try {
        FlowctlOptions::Parse(QStringList{"--tool", "varnex", "--device", "Tank", "identify"});
        QFAIL("accepted");
    } catch (const EFlowctl &error) {
        QCOMPARE(error.Code, ecUsage);
        // The refusal of an unknown name must mention the saved device.
        QVERIFY2(error.Message.contains(QStringLiteral("Pump station")), qPrintable(error.Message));
    }
}

QTEST_GUILESS_MAIN(tst_FlowctlOptions)
#include "tst_FlowctlOptions.moc"
