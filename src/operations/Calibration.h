#pragma once

#include "CalibrationFile.h"
#include "Progress.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class TAddressMap;
class TMyCommunication;

// The meter's flow calibration: three calibration points (reference flows, thousandths of the
// meter's base unit on the wire), the three values the meter measured at them, and the tool's
// extras. The free functions below are the Korvel and Varnex meters' way (TRegisterRules): points
// in m3/h, the zero-flow constant and, where the firmware has it, the sensor unit number, in
// registers found by key in the address map; a key the map lacks makes the step fail ("Invalid
// address") like a meter that does not answer. Each access is tried once: the calibration tab
// reports a failure in its status and the user repeats. Lunor meters take theirs through the
// link's calibration commands (LunorCalibration.h).
namespace Calibration {

// The meter's own flow unit, m3/h, among the unit codes.
inline constexpr uint8_t BaseFlowUnit = 2;

// How a tool's meter takes its calibration: keyed registers in m3/h, each access tried once
// (Korvel, Varnex), or the link's calibration commands in l/s, each repeated in the Abort/Retry
// loop, with the sensor diameter beside them instead of a zero-flow constant (Lunor).
enum class TScheme
{
    Registers,
    LinkCommands,
};

enum class TRounding
{
    HalfAwayFromZero,
    HalfToEven,
};

// The unit a tool's meter counts its calibration points in (thousandths of it on the wire, and the
// unit of its calibration data files), the conversions from and to the flow units shown (the
// index of the unit list "UKG/min", "USG/min", "m3/h", "l/min", "l/s") and how the tool rounds.
struct TPointScale
{
    uint8_t BaseUnit = BaseFlowUnit;
    double (*ToBase)(uint8_t unit, double value) = nullptr;
    double (*FromBase)(uint8_t unit, double base) = nullptr;
    TRounding Rounding = TRounding::HalfAwayFromZero;
};

// Korvel and Varnex meters: m3/h with the meter flow units' factors.
extern const TPointScale CubicMetresPerHour;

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

    static TOutcome Success() { return {true, {}}; }
    static TOutcome Fail(const QString &why) { return {false, why}; }
};

// The keys of calibration point n (1..3) and of the value measured there.
QString PointKey(int n);
QString MeasuredKey(int n);
// What a calibration key is called in the service journal and report ("Calibration point 1").
QString KeyName(const QString &key);
// The link's address of a key; without it (the map lacks the key) failure says why.
std::optional<int> AddressOf(const TMeter &meter, const QString &key, TOutcome &failure);

// A calibration point in the flow unit u (the meter's unit codes: "UKG/min", "USG/min", "m3/h",
// "l/min", "l/s") as the meter holds it: m3/h x 1000, rounded; nullopt when it does not fit the
// register (or is no finite number).
std::optional<int32_t> PointToWire(uint8_t unit, double value);
// A point as the meter holds it, shown in the unit u.
double PointFromWire(uint8_t unit, int32_t wire);
// The count the meter should have produced when it measured value with an error of errorPercent:
// round((errorPercent + 100) / 100 x value); nullopt when it does not fit the register.
std::optional<int32_t> CorrectedMeasured(int32_t value, double errorPercent);
// The same three on the scale of any tool's meter.
std::optional<int32_t> PointToWire(const TPointScale &scale, uint8_t unit, double value);
double PointFromWire(const TPointScale &scale, uint8_t unit, int32_t wire);
std::optional<int32_t> CorrectedMeasured(const TPointScale &scale, int32_t value, double errorPercent);
// The measured value 3 on the straight line through points 1 and 2 (calibration points in any one
// unit, measured values as counted), rounded; nullopt when points 1 and 2 are equal (no line) or
// the result does not fit the register.
std::optional<int32_t> ExtrapolateThird(const std::array<double, 3> &points, int32_t measured1,
                                        int32_t measured2);

// What a read found; a value that was not read stays empty.
struct TReadResult
{
    TOutcome Outcome;
    std::array<std::optional<int32_t>, 3> Points;
    std::optional<int32_t> ZeroConstant;
    std::array<std::optional<int32_t>, 3> Measured;
    std::optional<int32_t> SensorUnitNumber;
    std::optional<int32_t> Diameter; // the sensor's DN (Lunor over a register protocol)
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
    std::optional<int32_t> Point;    // the point read back with it, where the meter gives it
};
TPointResult WritePoint(TMeter meter, int n, int32_t point);
// Writes calibration point n and measured point n, then reads measured point n back; done when all
// three succeeded.
TPointResult WriteMeasuredPoint(TMeter meter, int n, int32_t point, int32_t measured);

// Starts the meter's automatic zero-flow adjustment, waits steps x stepMs without blocking the
// event loop (progress 0 .. 100 in equal steps before each wait), then reads the new constant.
struct TZeroResult
{
    bool Started = false;            // the command was accepted
    std::optional<int32_t> Constant; // read after the wait
};
TZeroResult AutomaticZero(TMeter meter, int steps, int stepMs, const TProgress &progress = {});
TOutcome WriteZeroConstant(TMeter meter, int32_t value);
TOutcome WriteSensorUnitNumber(TMeter meter, int32_t value);

// How one tool's meter takes the commands the calibration tabs share: its scale, the layout of its
// calibration data files and the operations, so that the tab holds no per-tool branches.
class TRules
{
public:
    TRules(TMeter meter, const TPointScale &scale, CalibrationFile::TLayout layout);
    virtual ~TRules() = default;

    const TPointScale &Scale() const { return m_scale; }
    CalibrationFile::TLayout FileLayout() const { return m_layout; }

    // Writes calibration point n (1..3) and reads back the value the meter measured there, which it
    // recomputes; done when the point was written.
    virtual TPointResult WritePoint(int n, int32_t point) = 0;
    // Writes point n with the value measured there; done when the meter took both and they were
    // read back.
    virtual TPointResult WriteMeasuredPoint(int n, int32_t point, int32_t measured) = 0;
    // Everything the tab shows from the meter, the progress in percent; stops at the first failure.
    virtual TReadResult ReadAll(const TProgress &progress = {}) = 0;
    // With an undoPath, first reads what the meter holds and keeps it there as a calibration data
    // file of the layout; when that fails nothing is written. Then writes the set.
    TWriteAllResult WriteAll(const TCalibrationSet &set, const QString &undoPath = {},
                             const TProgress &progress = {});

    // Reads what the meter holds and keeps it at path as a calibration data file of the layout:
    // Saved, or NotRead / NotSaved with error saying why.
    TUndo SaveHeld(const QString &path, QString &error);

protected:
    // What the meter holds, to keep before a write.
    virtual TReadResult ReadHeld() { return ReadAll(); }
    virtual void WriteSet(const TCalibrationSet &set, const TProgress &progress, TWriteAllResult &result) = 0;

    TMeter m_meter;

private:
    const TPointScale &m_scale;
    CalibrationFile::TLayout m_layout;
};

// The Korvel and Varnex meters: the free functions above; ReadAll reads the sensor unit number too
// when sensorUnitNumber is set.
class TRegisterRules : public TRules
{
public:
    TRegisterRules(TMeter meter, bool sensorUnitNumber);

    TPointResult WritePoint(int n, int32_t point) override;
    TPointResult WriteMeasuredPoint(int n, int32_t point, int32_t measured) override;
    TReadResult ReadAll(const TProgress &progress = {}) override;

protected:
    TReadResult ReadHeld() override;
    void WriteSet(const TCalibrationSet &set, const TProgress &progress, TWriteAllResult &result) override;

private:
    bool m_sensorUnitNumber;
};

} // namespace Calibration
