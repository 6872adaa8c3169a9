#pragma once

#include <array>
#include <cstdint>

// What a meter measures and logs, as the operations decode it from its registers (or the demo
// device makes it up).

// Varnex and Korvel fill different subsets: Korvel has no Temperature.
struct TOnlineValues
{
    double Flow = 0;
    double Total = 0;
    double AuxPlus = 0;
    double TotalPlus = 0;
    double TotalMinus = 0;
    double Temperature = 0;
    int32_t ErrorWord = 0;
};

struct TExternalSensors
{
    double Temperature = 0;
    double Pressure = 0;
};

struct TAnalogValues
{
    int32_t A1 = 0;
    int32_t A2 = 0;
    int32_t A3 = 0;
    int32_t A = 0;
};

// One datalogger record. Meters that count totals in thousandths (Varnex, and Korvel firmware up to
// 1026) deliver the 32-bit counters in TotalPlusRaw/TotalMinusRaw and TotalPlus/TotalMinus =
// raw / 1000; Korvel meters with IEEE totals deliver final units only.
struct TDataloggerRecord
{
    uint32_t TotalPlusRaw = 0;
    uint32_t TotalMinusRaw = 0;
    double TotalPlus = 0;
    double TotalMinus = 0;
    uint16_t ErrorWord = 0;
    uint32_t Date = 0xFFFFFFFF; // packed BCD; all ones marks an empty slot
    uint32_t Time = 0;
};
using TDataloggerBlock = std::array<TDataloggerRecord, 10>;

struct TLunorOnlineValues
{
    int32_t Flow = 0;
    int32_t Temperature = 0;
    uint8_t FlowUnit = 0;
    double Total = 0;
    uint8_t TotalUnit = 0;
    uint8_t TotalDecimals = 3;
    uint8_t FlowDecimals = 3;
    uint8_t TemperatureDecimals = 1;
    uint8_t TemperatureUnit = 0;
};
