#pragma once

#include "model/ToolKind.h"

#include <QString>
#include <cstdint>
#include <memory>

class TMyCommunication;

// The connection a session asks for, as the start dialog leaves it when Service or Statistic is
// pressed. Codes are those of the serial master (baud, parity, stop bits, RTS control).
struct TConnectionSettings
{
    int32_t Address = 0; // Modbus slave ID, or the remote meter's serial number
    uint8_t Protocol = 0;
    int32_t ComPort = 0;
    uint8_t BaudCode = 0;
    uint8_t ParityCode = 0;
    uint8_t StopBitsCode = 0;
    int32_t TimeoutMs = 0;
    uint8_t RtsCode = 0;
    QString HostAddress;
    int HostPort = 0;
};

// The link class of a protocol code: 0 the proprietary serial protocol, 1 Modbus RTU, 2 Modbus over
// TCP, 3 demo. Raises "Unsuported protocol" otherwise.
std::unique_ptr<TMyCommunication> CreateLink(uint8_t protocol, TToolKind tool);

// Configures the link with the settings in the order the start-up loop passes them: port, address,
// speed, eight data bits, stop bits, parity, RTS control, DTR on, time-out, host and port.
void ConfigureLink(TMyCommunication &link, const TConnectionSettings &settings);

// Where a session connects, as the wait window and the service journal name it: "COM 3
// (/dev/ttyUSB0), slave 1, 19200 baud", "the gateway 10.0.0.7:987, slave 1", ...; of a link, as it
// is configured.
QString ConnectionText(TToolKind tool, const TConnectionSettings &settings);
QString ConnectionText(const TMyCommunication &link);

// "Comunication port error", and below it what the user can do about it where the link knows.
QString PortErrorText(const TMyCommunication &link);

// Configures and opens the link and reads the meter's firmware version, asking Abort or Retry
// while the read fails. Raises "Comunication port error" when the port does not open and
// "No device was detected" after Abort.
int ConnectDevice(TMyCommunication &link, const TConnectionSettings &settings);
