#pragma once

#include "link/ModbusFrame.h"

#include <cstdint>

// The request that the first four input bytes describe: the function (bits 0-2 pick one of the
// eight the master sends, bit 7 four-byte registers), the quantity (two bytes, high first) and the
// slave address.
inline ModbusFrame::TRequest FuzzModbusRequest(const uint8_t *data)
{
    static constexpr uint8_t functions[] = {1, 2, 3, 4, 5, 6, 15, 16};
    ModbusFrame::TRequest request;
    request.FunctionCode = functions[data[0] & 7];
    request.RegisterDim = data[0] & 0x80 ? 4 : 2;
    request.Quantity = uint16_t(data[1] << 8 | data[2]);
    request.SlaveId = data[3];
    return request;
}
