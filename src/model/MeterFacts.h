#pragma once

#include "ToolKind.h"

#include <array>
#include <optional>

// What the meters of a tool are like, by firmware: register addresses (0-based), the firmware
// versions from which their layout changes, time-outs and the demo meter. One value per tool; the
// profile holds it and the links, windows, operations and the simulator ask it, so that no
// firmware number stands anywhere else.
struct TMeterFacts
{
    TToolKind Tool = TToolKind::Varnex;

    // The serial master's answer time-out after construction, in ms.
    int DefaultTimeoutMs = 3000;
    // The firmware the demo device reports.
    int DemoFirmware = 2010;
    // The firmware version over Modbus: the identification's first read.
    int FirmwareVersionAddress = 1011;
    // The serial number: by key when the address maps name it (Lunor's unit number), else a fixed
    // register; shown with at least this many digits.
    int SerialNumberAddress = 999;
    const char *SerialNumberKey = nullptr;
    int SerialNumberDigits = 6;
    // The demo device simulates flows around the value at this register.
    int NominalFlowAddress = 2015;

    // The packed clock words, which move to new registers from ClockMovedFirmware on; from then on
    // the clock tabs also need a higher access level.
    int ClockMovedFirmware = 2139;
    int TimeAddress(int firmware) const { return firmware < ClockMovedFirmware ? TimeBefore : TimeFrom; }
    int DateAddress(int firmware) const { return firmware < ClockMovedFirmware ? DateBefore : DateFrom; }
    // The access level that opens the clock: the user level below ClockMovedFirmware and this
    // level from it on.
    int ClockUpperLevel = 2;
    int ClockLevel(int firmware) const { return firmware < ClockMovedFirmware ? 1 : ClockUpperLevel; }
    // The meter also keeps its clock as packed date and time words; a Lunor meter over Modbus has
    // only the single fields.
    bool PackedClock = true;

    // Calibration points 1..3 and their measured values; -1 for another index.
    int CalibrationPointAddress(int index) const;
    int MeasuredPointAddress(int index) const;

    // Firmware above this sends the datalogger totals as IEEE singles (Korvel), none: never.
    std::optional<int> FloatTotalsAbove;
    bool FloatTotals(int firmware) const { return FloatTotalsAbove && firmware > *FloatTotalsAbove; }
    // The datalogger's 32-bit counters wrap (Varnex), or a smaller total is a totalizer reset (Korvel).
    bool CountersWrap = true;

    // Beside flow, totals and error word, the live values hold the temperatures, the external
    // sensors and the raw measuring channels (Varnex); Korvel meters have none of these.
    bool LiveSensors = true;

    // The lowest firmware with the GPRS and the GSM SMS settings; none: never.
    std::optional<int> GprsFirmware = 2110;
    std::optional<int> GsmFirmware = 2100;
    // The modem's remote IP address, the first octet in the top byte: by key when the address
    // maps name it, else a fixed register.
    const char *GsmRemoteIpKey = nullptr;
    int GsmRemoteIpAddress = 1021;

    // The live values: one block of 32-bit values from OnlineBlockAddress (Varnex: flow, total, aux
    // plus, total plus, total minus, each total as whole units and thousandths, then temperature and
    // error word; Lunor: flow, four totals, temperature and units), or single reads at
    // OnlineRegisters (Korvel: flow magnitude, flow sign, total, total plus, total minus, aux plus,
    // error word). The external sensors and the raw measuring channels follow where LiveSensors.
    int OnlineBlockAddress = 99;
    bool OnlineBlock = true;
    std::array<int, 7> OnlineRegisters{99, 101, 103, 105, 107, 109, 111};
    int ExternalSensorsAddress = 121;
    int AnalogValuesAddress = 499;

    // Datalogger block n (ten records of 18 bytes) starts at DataloggerAddress + 90 n.
    static constexpr int DataloggerBlockRegisters = 90;
    static constexpr int DataloggerRecordBytes = 18;
    int DataloggerAddress = 9999;
    int DataloggerBlockAddress(int block) const { return DataloggerAddress + DataloggerBlockRegisters * block; }

    // The restart command: RestartValue written to RestartAddress; the meter may never answer.
    int RestartAddress = 4043;
    int32_t RestartValue = 0x01010101;
    // The sensor unit number of the calibration tab.
    int SensorUnitNumberAddress = 4029;

    // What every tool's meters keep at the same registers on Modbus: the clock module's flag (read)
    // and clock field 0 (write), clock fields 2..6 (minutes, hours, day, month, year - 2000), the
    // memory module's flag, and the statistics page selector and the window the page is read from.
    int ClockPresentAddress = 1017;
    int ClockFieldZeroWriteAddress = 2093;
    std::array<int, 5> ClockFieldAddresses{2085, 2083, 2087, 2089, 2091};
    int MemoryModuleAddress = 1019;
    int StatisticsPageSelector = 49997;
    int StatisticsPageWindow = 49999;

    // The calibration tab: the measured values and "Write all" come with firmware above
    // MeasurementPanelAbove, the sensor unit number from SensorUnitNumberFirmware (none: never).
    int MeasurementPanelAbove = 106;
    std::optional<int> SensorUnitNumberFirmware = 2112;
    bool MeasurementPanel(int firmware) const { return firmware > MeasurementPanelAbove; }
    bool SensorUnitNumber(int firmware) const
    {
        return SensorUnitNumberFirmware && firmware >= *SensorUnitNumberFirmware;
    }
    // Lunor meters above this firmware keep their statistics on a memory module that may be missing.
    int MemoryModuleAbove = 106;
    bool MemoryModuleQuery(int firmware) const { return firmware > MemoryModuleAbove; }
    // After the automatic zero-flow command the meter needs ZeroWaitSteps x ZeroWaitStepMs before
    // its new constant can be read.
    int ZeroWaitSteps = 1;
    int ZeroWaitStepMs = 1000;

    // The oldest firmware of the proprietary serial protocol: it knows no version command (its
    // version stands at OldestSerialFirmwareAddress) and streams the short online record.
    int OldestSerialFirmware = 105;
    int OldestSerialFirmwareAddress = 140;
    // Up to this firmware the proprietary link numbers the streamed total kinds from 0, the window
    // from 1; NewestSerialFirmware is the last firmware that streams at all.
    int OnlineKindFromZeroThrough = 106;
    int NewestSerialFirmware = 107;

    // The structure files name the parameters by key, looked up in the address map (Lunor), or
    // give their registers.
    bool ParametersByKey = false;
    // Logging out stops at the first failed write (Varnex, Lunor) or tries every level (Korvel).
    bool LogoutStopsAtFailure = true;

    // Lunor's editors: a write at one of these addresses changes the meter's slave address, baud
    // rate or parity; one at UnitNumberWriteAddress its unit number.
    std::array<int, 3> CommunicationAddresses{2073, 2075, 2077};
    int UnitNumberWriteAddress = 4001;

    static const TMeterFacts &Of(TToolKind tool);

private:
    int TimeBefore = 2087;
    int TimeFrom = 3035;
    int DateBefore = 2085;
    int DateFrom = 3033;
    int CalibrationPoints = 4003;
    int MeasuredPoints = 4009;
    int MeasuredPointStep = 2;

    static TMeterFacts varnex();
    static TMeterFacts korvel();
    static TMeterFacts lunor();
};
