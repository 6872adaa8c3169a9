#pragma once

#include <cstdint>

// Protocol codes chosen in the start dialog; the device lists and the address maps store them too.
enum TProtocolKind : uint8_t
{
    pkLunorSerial = 0,
    pkModbusRtu = 1,
    pkModbusTcp = 2,
    pkDemo = 3
};
