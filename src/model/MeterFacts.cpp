/*
 * Builds one fixed set of facts per tool and computes the addresses of calibration points. Each
 * builder starts from the member defaults in the header, which are the Varnex values, and
 * overwrites only what differs. Changing a default there therefore also reaches the other tools,
 * unless their builder sets that field.
 */
#include "MeterFacts.h"

TMeterFacts TMeterFacts::varnex()
{
    return TMeterFacts();
}

TMeterFacts TMeterFacts::korvel()
{
    TMeterFacts f;
    f.Tool = TToolKind::Korvel;
    f.DefaultTimeoutMs = 1000;
    f.DemoFirmware = 1022;
    f.SerialNumberAddress = 1003;
    f.NominalFlowAddress = 2005;
    f.ClockMovedFirmware = 1034;
    f.ClockUpperLevel = 3;
    f.TimeBefore = 2041;
    f.TimeFrom = 4055;
    f.DateBefore = 2039;
    f.DateFrom = 4053;
    f.CalibrationPoints = 4019;
    f.MeasuredPoints = 4025;
    f.FloatTotalsAbove = 1026;
    // A Korvel's totalizer is far more often reset than it passes 2^32 thousandths (4.29 million m3).
    f.CountersWrap = false;
    f.LiveSensors = false;
    f.OnlineBlock = false;
    f.LogoutStopsAtFailure = false;
    // An empty optional means never; left alone, the default of 2110 would apply here.
    f.GprsFirmware.reset();
    f.GsmFirmware.reset();
    f.SensorUnitNumberFirmware.reset();
    f.ZeroWaitSteps = 21;
    return f;
}

TMeterFacts TMeterFacts::lunor()
{
    TMeterFacts f;
    f.Tool = TToolKind::Lunor;
    f.DefaultTimeoutMs = 1000;
    f.DemoFirmware = 203;
    f.SerialNumberKey = "UNIT_NO";
    f.ParametersByKey = true;
    f.SerialNumberDigits = 7;
    f.CalibrationPoints = 4009;
    f.MeasuredPoints = 4015;
    f.MeasuredPointStep = 4;
    f.GprsFirmware = 210;
    f.GsmFirmware = std::nullopt;
    f.GsmRemoteIpKey = "GSM_IP";
    f.SensorUnitNumberFirmware.reset();
    f.PackedClock = false;
    return f;
}

const TMeterFacts &TMeterFacts::Of(TToolKind tool)
{
    // Built once, on the first call, so callers can keep the reference. The order must match the
    // indexes in the switch below.
    static const TMeterFacts facts[] = {varnex(), korvel(), lunor()};
    switch (tool) {
    case TToolKind::Varnex:
        return facts[0];
    case TToolKind::Korvel:
        return facts[1];
    case TToolKind::Lunor:
        return facts[2];
    }
    return facts[0];
}

int TMeterFacts::CalibrationPointAddress(int index) const
{
    return index >= 1 && index <= 3 ? CalibrationPoints + 2 * (index - 1) : -1;
}

int TMeterFacts::MeasuredPointAddress(int index) const
{
    // For Lunor, index 3 gives 4015 + 4 * 2 = 4023.
    return index >= 1 && index <= 3 ? MeasuredPoints + MeasuredPointStep * (index - 1) : -1;
}
