#pragma once

#include "Progress.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class TAddressMap;
class TMyCommunication;

// The meter's flow calibration: three calibration points (reference flows, m3/h x 1000 on the
// wire), the three values the meter measured at them, the zero-flow constant and, where the
// firmware has it, the sensor unit number. Registers are found by key in the address map; a key
// the map lacks makes the step fail ("Invalid address") like a meter that does not answer. Each
// access is tried once: the calibration tab reports a failure in its status and the user repeats.
namespace Calibration {

// The meter's own flow unit, m3/h, among the unit codes.
inline constexpr uint8_t BaseFlowUnit = 2;

// The link with the address map of the meter's firmware.
struct TMeter
{
    TMyCommunication &Link;
    const TAddressMap &Map;
    int Protocol = 1;
};

// The result of a step on the meter: Failure names why it did not happen (for diagnostics).
struct TOutcome
{
    bool Done = false;
    QString Failure;
    explicit operator bool() const { return Done; }
};

// A calibration point in the flow unit u (the meter's unit codes: "UKG/min", "USG/min", "m3/h",
// "l/min", "l/s") as the meter holds it: m3/h x 1000, rounded; nullopt when it does not fit the
// register (or is no finite number).
std::optional<int32_t> PointToWire(uint8_t unit, double value);
// A point as the meter holds it, shown in the unit u.
double PointFromWire(uint8_t unit, int32_t wire);
// The count the meter should have produced when it measured value with an error of errorPercent:
// round((errorPercent + 100) / 100 x value); nullopt when it does not fit the register.
std::optional<int32_t> CorrectedMeasured(int32_t value, double errorPercent);
// The measured value 3 on the straight line through points 1 and 2 (calibration points in any one
// unit, measured values as counted), rounded; nullopt when points 1 and 2 are equal (no line) or
// the result does not fit the register.
std::optional<int32_t> ExtrapolateThird(const std::array<double, 3> &points, int32_t measured1, int32_t measured2);

// What a read found; a value that was not read stays empty.
struct TReadResult
{
    TOutcome Outcome;
    std::array<std::optional<int32_t>, 3> Points;
    std::optional<int32_t> ZeroConstant;
    std::array<std::optional<int32_t>, 3> Measured;
    std::optional<int32_t> SensorUnitNumber;
};

// The full set to write.
struct TCalibrationSet
{
    std::array<int32_t, 3> Points{};
    int32_t ZeroConstant = 0;
    std::array<int32_t, 3> Measured{};
    std::optional<int32_t> SensorUnitNumber; // written when set
};

// Reads points 1..3 (progress 20, 40, 60), the zero constant (70; a failure there is skipped), the
// measured values 1..3 (80, 90, 100) and, with sensorUnitNumber, the sensor unit number. Stops at
// the first other failure.
TReadResult ReadAll(TMeter meter, bool sensorUnitNumber, const TProgress &progress = {});

// Whether the calibration the meter held was kept before a write.
enum class TUndo
{
    NotAsked,
    Saved,
    NotRead,  // the meter's values could not be read: nothing was written
    NotSaved, // the file could not be written (UndoError says why): nothing was written
};

struct TWriteAllResult
{
    TOutcome Outcome;
    bool MeasuredWritten = false; // points, zero constant and measured values all written
    TUndo Undo = TUndo::NotAsked;
    QString UndoError;
};

// With an undoPath, first reads the calibration the meter holds and saves it there as a
// calibration data file; when that fails nothing is written. Then writes points 1..3 (progress
// 20, 40, 60), the zero constant (70), the measured values 1..3 (80, 90, 100) and the sensor unit
// number when the set has one. Stops at the first failure.
TWriteAllResult WriteAll(TMeter meter, const TCalibrationSet &set, const QString &undoPath = {},
                         const TProgress &progress = {});

// Writes calibration point n (1..3) and reads back measured point n, which the meter recomputes.
struct TPointResult
{
    TOutcome Outcome;
    std::optional<int32_t> Measured; // the read-back, when the write was done and the read answered
};
TPointResult WritePoint(TMeter meter, int n, int32_t point);
// Writes calibration point n and measured point n, then reads measured point n back; done when all
// three succeeded.
TPointResult WriteMeasuredPoint(TMeter meter, int n, int32_t point, int32_t measured);

// Starts the meter's automatic zero-flow adjustment, waits steps x stepMs without blocking the
// event loop (progress 0 .. 100 in equal steps before each wait), then reads the new constant.
struct TZeroResult
{
    bool Started = false;              // the command was accepted
    std::optional<int32_t> Constant;   // read after the wait
};
TZeroResult AutomaticZero(TMeter meter, int steps, int stepMs, const TProgress &progress = {});
TOutcome WriteZeroConstant(TMeter meter, int32_t value);
TOutcome WriteSensorUnitNumber(TMeter meter, int32_t value);

} // namespace Calibration
