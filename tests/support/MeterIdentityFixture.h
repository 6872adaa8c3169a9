#pragma once

#include "model/ProtocolKind.h"
#include "operations/MeterIdentity.h"

// A Varnex meter of firmware 21.10 and serial number 004321 over Modbus RTU, as a session has
// identified it.
inline TMeterIdentity VarnexIdentity()
{
    TMeterIdentity meter;
    meter.Tool = TToolKind::Varnex;
    meter.Protocol = pkModbusRtu;
    meter.Firmware = 2110;
    meter.SerialNumber = 4321;
    return meter;
}
