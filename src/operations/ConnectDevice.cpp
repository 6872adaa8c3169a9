/*
 * Builds the link object for a protocol, fills in its configuration and brings it to the point
 * where the meter's firmware version is known. ConnectDevice does the run: configure, open,
 * identify, each step relying on the one before. For the Lunor serial protocol an INI file
 * remembers the serial numbers that reported the oldest firmware, which shortens their next
 * connect. A port that does not open or a meter that is not found ends in an exception. The text
 * functions put the same settings into words for messages.
 */
#include "ConnectDevice.h"

#include "AbortRetry.h"
#include "link/DemoCommunication.h"
#include "link/MyCommPort.h"
#include "link/MyCommunicationClass.h"
#include "link/MyModbus.h"
#include "link/MyTCPModbus.h"
#include "link/SerialPortSetup.h"
#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/Places.h"

std::unique_ptr<TMyCommunication> CreateLink(uint8_t protocol, TToolKind tool)
{
    switch (protocol) {
    case pkLunorSerial:
        return std::make_unique<TMyCommPort>(tool);
    case pkModbusRtu:
        return std::make_unique<TMyModbus>(tool);
    case pkModbusTcp:
        return std::make_unique<TMyTCPModbus>(tool);
    case pkDemo:
        return std::make_unique<TDemoCommunication>(tool);
    }
    throw EToolError(QStringLiteral("Unsuported protocol"));
}

void ConfigureLink(TMyCommunication &link, const TConnectionSettings &settings)
{
    TLinkConfig config;
    config.ComPort = settings.ComPort;
    config.DeviceAddress = settings.Address;
    // Speed, stop bits, parity and RTS take the setting codes as they are, not rates or counts;
    // ConnectionText turns the baud code into a rate for display.
    config.Speed = settings.BaudCode;
    config.DataBits = 3; // eight data bits
    config.StopBits = settings.StopBitsCode;
    config.Parity = settings.ParityCode;
    config.RtsControl = settings.RtsCode;
    config.EnableDTR = true;
    config.Timeout = settings.TimeoutMs;
    config.HostAddress = settings.HostAddress;
    config.HostPort = settings.HostPort;
    link.Configure(config);
}

QString ConnectionText(TToolKind tool, const TConnectionSettings &s)
{
    switch (s.Protocol) {
    case pkModbusTcp:
        return QStringLiteral("the gateway %1:%2, slave %3")
            .arg(s.HostAddress)
            .arg(s.HostPort)
            .arg(s.Address);
    case pkDemo:
        return QStringLiteral("the demo meter");
    case pkLunorSerial:
        // Padded to seven digits: 1234 shows as 0001234.
        return QStringLiteral("COM %1 (%2), serial number %3")
            .arg(s.ComPort)
            .arg(SerialPortSetup::ComPortDevice(tool, s.ComPort))
            .arg(s.Address, 7, 10, QLatin1Char('0'));
    // Covers Modbus RTU and also a protocol code that CreateLink would refuse; no exception is
    // raised for it here.
    default:
        return QStringLiteral("COM %1 (%2), slave %3, %4 baud")
            .arg(s.ComPort)
            .arg(SerialPortSetup::ComPortDevice(tool, s.ComPort))
            .arg(s.Address)
            .arg(SerialPortSetup::BaudRate(TComPortBaudRate(s.BaudCode)));
    }
}

QString ConnectionText(const TMyCommunication &link)
{
    TLinkConfig config;
    link.GetConfiguration(config);
    // Takes over just the settings that the text uses; parity, stop bits, RTS and time-out keep
    // their defaults, so this structure is not fit for ConfigureLink.
    TConnectionSettings settings;
    settings.Protocol = link.ProtocolKind;
    settings.ComPort = config.ComPort;
    settings.Address = config.DeviceAddress;
    settings.BaudCode = config.Speed;
    settings.HostAddress = config.HostAddress;
    settings.HostPort = config.HostPort;
    return ConnectionText(link.Tool, settings);
}

QString PortErrorText(const TMyCommunication &link)
{
    const QString failure = link.OpenFailure();
    const QString text = QStringLiteral("Comunication port error");
    return failure.isEmpty() ? text : text + QStringLiteral("\n\n") + failure;
}

namespace {

// Lunor meters of the oldest firmware keep silent to the firmware command, so each connect would
// wait out its attempts first. A meter once identified so (by its serial number) is asked the old
// way first the next time; any other answer there sends the identification the whole way round.
const QString MetersFile = QStringLiteral("Meters.ini");
const QString OldestSection = QStringLiteral("OldestFirmware");

bool knownOldest(TToolKind tool, int32_t serialNumber)
{
    return IniFile(Places::DataFile(tool, MetersFile))
               .ReadInteger(OldestSection, QString::number(serialNumber), 0) == 1;
}

void rememberOldest(TToolKind tool, int32_t serialNumber, bool oldest)
{
    // The file is written only when the entry has to change. A meter that now reports other
    // firmware loses its entry and is asked the normal way from then on.
    if (knownOldest(tool, serialNumber) == oldest)
        return;
    IniFile meters(Places::DataFile(tool, MetersFile));
    if (oldest)
        meters.WriteInteger(OldestSection, QString::number(serialNumber), 1);
    else
        meters.DeleteKey(OldestSection, QString::number(serialNumber));
}

} // namespace

int ConnectDevice(TMyCommunication &link, const TConnectionSettings &settings)
{
    ConfigureLink(link, settings);
    if (!link.Open())
        throw ECommunicationPortError(PortErrorText(link));
    const bool lunorSerial = link.ProtocolKind == pkLunorSerial;
    if (lunorSerial && knownOldest(link.Tool, settings.Address)) {
        int32_t held = 0;
        // One attempt, without Abort or Retry. A failed read or another value falls through to the
        // full identification, so an outdated entry costs one extra read.
        if (link.ReadInteger(link.Facts.OldestSerialFirmwareAddress, held) &&
            held == link.Facts.OldestSerialFirmware)
            return held;
    }
    int version = 0;
    if (!ReadWithRetry([&] { return link.ReadFirmwareVersion(version); }))
        throw ENoDeviceDetected(QStringLiteral("No device was detected"));
    // Reached only after a full identification; when the user gives up, the exception above leaves
    // the file as it was.
    if (lunorSerial)
        rememberOldest(link.Tool, settings.Address, version == link.Facts.OldestSerialFirmware);
    return version;
}
