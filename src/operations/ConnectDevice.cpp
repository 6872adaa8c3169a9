#include "ConnectDevice.h"

#include "AbortRetry.h"
#include "link/DemoCommunication.h"
#include "link/MyCommPort.h"
#include "link/MyCommunicationClass.h"
#include "link/MyModbus.h"
#include "link/MyTCPModbus.h"
#include "model/Errors.h"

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

QString PortErrorText(const TMyCommunication &link)
{
    const QString failure = link.OpenFailure();
    const QString text = QStringLiteral("Comunication port error");
    return failure.isEmpty() ? text : text + QStringLiteral("\n\n") + failure;
}

int ConnectDevice(TMyCommunication &link, const TConnectionSettings &settings)
{
    ConfigureLink(link, settings);
    if (!link.Open())
        throw ECommunicationPortError(PortErrorText(link));
    int version = 0;
    if (!ReadWithRetry([&] { return link.ReadFirmwareVersion(version); }))
        throw ENoDeviceDetected(QStringLiteral("No device was detected"));
    return version;
}
