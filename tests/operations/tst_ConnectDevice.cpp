// Connecting to a Lunor meter on its own protocol, against the simulator: a meter of the oldest
// firmware keeps silent to the firmware command, and once known by its serial number it is asked the
// old way first; a meter whose firmware changed since is still identified right.

#include "support/FileContent.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatorProcess.h"

#include "link/MyCommunicationClass.h"
#include "model/ProtocolKind.h"
#include "operations/ConnectDevice.h"

#include <QTest>

namespace {
constexpr int SerialNumber = 1234567;
} // namespace

class tst_ConnectDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lunorFirmwareKnownBySerialNumber_data();
    void lunorFirmwareKnownBySerialNumber();
};

void tst_ConnectDevice::lunorFirmwareKnownBySerialNumber_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("knownAsOldest"); // what the data folder says of the meter beforehand
    QTest::addColumn<int>("firstRequests");
    QTest::addColumn<int>("laterRequests");
    // Three unanswered firmware commands, then the old firmware's own register.
    QTest::newRow("oldest firmware, first seen") << 105 << false << 4 << 1;
    QTest::newRow("oldest firmware, known") << 105 << true << 1 << 1;
    QTest::newRow("newer firmware") << 106 << false << 1 << 1;
    // Updated since it was last seen: the old register holds something else, so the whole way round.
    QTest::newRow("newer firmware, once the oldest") << 106 << true << 2 << 1;
}

void tst_ConnectDevice::lunorFirmwareKnownBySerialNumber()
{
    QFETCH(int, firmware);
    QFETCH(bool, knownAsOldest);
    SimulatorProcess meter(TToolKind::Lunor);
    meter.setArguments({QStringLiteral("--firmware"), QString::number(firmware)});
    QVERIFY(meter.startSerial(1));
    if (knownAsOldest)
        QVERIFY(WriteFileContent(
            meter.dataHome().toolFolder(QStringLiteral("Lunor")) + QStringLiteral("Meters.ini"),
            QByteArray("[OldestFirmware]\r\n") + QByteArray::number(SerialNumber) + "=1\r\n"));
    // No meter here keeps silent: a Retry question would fail the test.
    const ScriptedDialogs dialogs;

    TConnectionSettings settings;
    settings.Protocol = pkLunorSerial;
    settings.ComPort = 1;
    settings.Address = SerialNumber;
    settings.BaudCode = 6;
    settings.TimeoutMs = 200;
    for (const char *connect : {"firstRequests", "laterRequests"}) {
        const int before = meter.requests();
        const std::unique_ptr<TMyCommunication> link = CreateLink(pkLunorSerial, TToolKind::Lunor);
        QCOMPARE(ConnectDevice(*link, settings), firmware);
        QTEST(meter.requests() - before, connect);
    }
}

QTEST_GUILESS_MAIN(tst_ConnectDevice)
#include "tst_ConnectDevice.moc"
