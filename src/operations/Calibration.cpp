/*
 * Reads and writes a meter's flow calibration through registers looked up by key, and converts
 * points between display units and the integers on the wire. Single accesses go through ReadKey
 * and WriteKey, which turn a missing address or a silent meter into a TOutcome; writes also pass
 * through MeterChanges. The longer sequences chain these accesses and stop at the first failure
 * that matters, without rolling back what was already written. TRules adds the shared frame for a
 * full write, saving the held calibration before anything changes, while TRegisterRules fills in
 * the register-based steps by calling the free functions.
 */
#include "Calibration.h"

#include "AtomicFile.h"
#include "CalibrationFile.h"
#include "MeterChanges.h"

#include "link/MyCommunicationClass.h"
#include "model/AddressMap.h"
#include "model/Errors.h"
#include "model/ValueEncodings.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <limits>

namespace {

// Both key arrays are indexed by n - 1 for point n.
const char *const PointKeys[] = {"CALIBRATION_POINT_ONE", "CALIBRATION_POINT_TWO", "CALIBRATION_POINT_THREE"};
const char *const MeasuredKeys[] = {"MEASURED_POINT_ONE", "MEASURED_POINT_TWO", "MEASURED_POINT_THREE"};
const QString ZeroConstantKey = QStringLiteral("ZERO_FLOW_CONSTANT");
const QString ZeroCommandKey = QStringLiteral("ZERO_FLOW");
const QString NoAnswer = QStringLiteral("No answer");

// Either failure, no address or no answer, comes back as an outcome with its reason; value is
// meaningful only on success.
Calibration::TOutcome ReadKey(const Calibration::TMeter &meter, const QString &key, int32_t &value)
{
    Calibration::TOutcome outcome;
    const std::optional<int> address = Calibration::AddressOf(meter, key, outcome);
    if (!address)
        return outcome;
    return meter.Link.ReadInteger(*address, value) ? Calibration::TOutcome::Success()
                                                   : Calibration::TOutcome::Fail(NoAnswer);
}

// Each calibration access is one attempt; the windows and flowctl decide about a failure.
bool once(const std::function<bool()> &access)
{
    return access();
}

Calibration::TOutcome WriteKey(const Calibration::TMeter &meter, const QString &key, int32_t value)
{
    Calibration::TOutcome outcome;
    const std::optional<int> address = Calibration::AddressOf(meter, key, outcome);
    if (!address)
        return outcome;
    MeterChanges::TTarget target{key, Calibration::KeyName(key), {}};
    // The zero-flow key triggers an action instead of storing a setting, so its target is marked
    // as a command.
    target.Command = key == ZeroCommandKey;
    return MeterChanges::WriteInteger(meter.Link, target, *address, value, once).Written
               ? Calibration::TOutcome::Success()
               : Calibration::TOutcome::Fail(NoAnswer);
}

// Waits on the event loop, as the links do, so the windows keep painting and the timers running.
void Wait(int ms)
{
    // Other event handlers run during this nested loop, so callers must expect the rest of the
    // program to act before it returns.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Points 1..3 (progress 20, 40, 60), the zero constant (70), the measured values 1..3 (80, 90,
// 100) and the sensor unit number when the set has one; stops at the first failure.
void WriteRegisters(const Calibration::TMeter &meter, const Calibration::TCalibrationSet &set,
                    const TProgress &progress, Calibration::TWriteAllResult &result)
{
    using Calibration::MeasuredKey;
    using Calibration::PointKey;
    // An early return leaves the earlier registers changed: if point 3 fails, points 1 and 2
    // already hold their new values. The outcome carries only the failure, not how far the
    // sequence got.
    for (int n = 1; n <= 3; ++n) {
        result.Outcome = WriteKey(meter, PointKey(n), set.Points[n - 1]);
        if (!result.Outcome)
            return;
        ReportProgress(progress, 20 * n);
    }
    result.Outcome = WriteKey(meter, ZeroConstantKey, set.ZeroConstant);
    if (!result.Outcome)
        return;
    ReportProgress(progress, 70);
    for (int n = 1; n <= 3; ++n) {
        result.Outcome = WriteKey(meter, MeasuredKey(n), set.Measured[n - 1]);
        if (!result.Outcome)
            return;
        ReportProgress(progress, 70 + 10 * n);
    }
    // Set before the sensor unit number is tried, so a failure there gives a failed Outcome with
    // MeasuredWritten still true, and a caller can tell the two cases apart.
    result.MeasuredWritten = true;
    if (set.SensorUnitNumber)
        result.Outcome = Calibration::WriteSensorUnitNumber(meter, *set.SensorUnitNumber);
}

} // namespace

namespace Calibration {

const TPointScale CubicMetresPerHour{BaseFlowUnit, FlowToBase, FlowFromBase, TRounding::HalfAwayFromZero};

// n must be 1 to 3; it is not checked before indexing the array. The same holds for MeasuredKey.
QString PointKey(int n)
{
    return QLatin1String(PointKeys[n - 1]);
}

QString MeasuredKey(int n)
{
    return QLatin1String(MeasuredKeys[n - 1]);
}

QString KeyName(const QString &key)
{
    for (int n = 1; n <= 3; ++n) {
        if (key == PointKey(n))
            return QStringLiteral("Calibration point %1").arg(n);
        if (key == MeasuredKey(n))
            return QStringLiteral("Measured value %1").arg(n);
    }
    if (key == ZeroConstantKey)
        return QStringLiteral("Zero flow constant");
    if (key == ZeroCommandKey)
        return QStringLiteral("Zero flow");
    // An unknown key serves as its own name.
    return key;
}

// The map can refuse a key in two ways, by throwing EToolError or by returning a negative address;
// both end as nullopt with a reason. On success failure is left untouched.
std::optional<int> AddressOf(const TMeter &meter, const QString &key, TOutcome &failure)
{
    try {
        const int address = meter.Map.GetAddress(meter.Protocol, key);
        if (address >= 0)
            return address;
    } catch (const EToolError &error) {
        failure = TOutcome::Fail(error.Message());
        return std::nullopt;
    }
    failure = TOutcome::Fail(QStringLiteral("Invalid address"));
    return std::nullopt;
}

namespace {
// A value rounded to an integer; nullopt when it does not fit a register (or is no finite number).
std::optional<int32_t> Rounded(double value, TRounding rounding)
{
    // NaN has to be caught here, because it compares false with both limits below and would slip
    // through to the cast.
    if (!std::isfinite(value))
        return std::nullopt;
    // nearbyint rounds in the default mode, to the nearest with halves to even.
    const double rounded = rounding == TRounding::HalfToEven ? std::nearbyint(value) : std::round(value);
    // Tested after rounding, since that is the value stored: 2147483647.4 rounds down and fits,
    // 2147483647.5 rounds up and is refused. Casting an out-of-range double to int32_t would be
    // undefined behaviour.
    if (rounded < double(std::numeric_limits<int32_t>::min()) ||
        rounded > double(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return int32_t(rounded);
}
} // namespace

// Converts to the base unit first, then to thousandths, so a flow of 1.5 base units becomes 1500.
// Rounding happens once, at the end.
std::optional<int32_t> PointToWire(const TPointScale &scale, uint8_t unit, double value)
{
    return Rounded(scale.ToBase(unit, value) * 1000.0, scale.Rounding);
}

double PointFromWire(const TPointScale &scale, uint8_t unit, int32_t wire)
{
    return scale.FromBase(unit, double(wire) / 1000.0);
}

// A count of 2000 with an error of -5 percent gives 95 / 100 x 2000 = 1900.
std::optional<int32_t> CorrectedMeasured(const TPointScale &scale, int32_t value, double errorPercent)
{
    return Rounded((errorPercent + 100.0) / 100.0 * double(value), scale.Rounding);
}

std::optional<int32_t> PointToWire(uint8_t unit, double value)
{
    return PointToWire(CubicMetresPerHour, unit, value);
}

double PointFromWire(uint8_t unit, int32_t wire)
{
    return PointFromWire(CubicMetresPerHour, unit, wire);
}

std::optional<int32_t> CorrectedMeasured(int32_t value, double errorPercent)
{
    return CorrectedMeasured(CubicMetresPerHour, value, errorPercent);
}

std::optional<int32_t> ExtrapolateThird(const std::array<double, 3> &points, int32_t measured1,
                                        int32_t measured2)
{
    // Only an exact zero is refused here; points that lie very close together give a steep slope,
    // whose result Rounded rejects if it leaves the register range.
    const double run = points[1] - points[0];
    if (run == 0.0)
        return std::nullopt;
    const double k = (double(measured2) - double(measured1)) / run;
    // Slope times point 3 plus the line's offset. Points 1, 2 and 4 with measured values 110 and
    // 210 give k = 100 and an offset of 210 - 200 = 10, so the third value is 410.
    return Rounded(points[2] * k + (double(measured2) - points[1] * k), TRounding::HalfAwayFromZero);
}

TReadResult ReadAll(TMeter meter, bool sensorUnitNumber, const TProgress &progress)
{
    TReadResult result;
    ReportProgress(progress, 0);
    for (int n = 1; n <= 3; ++n) {
        int32_t value = 0;
        result.Outcome = ReadKey(meter, PointKey(n), value);
        // The values read so far stay in the result, so a failed read can still carry some points.
        if (!result.Outcome)
            return result;
        result.Points[n - 1] = value;
        ReportProgress(progress, 20 * n);
    }
    // The constant is a convenience here: without it the calibration is still complete.
    int32_t zero = 0;
    // The outcome is tested but not stored, so a failure here cannot fail the whole read. Progress
    // then goes from 60 straight to 80.
    if (ReadKey(meter, ZeroConstantKey, zero)) {
        result.ZeroConstant = zero;
        ReportProgress(progress, 70);
    }
    for (int n = 1; n <= 3; ++n) {
        int32_t value = 0;
        result.Outcome = ReadKey(meter, MeasuredKey(n), value);
        if (!result.Outcome)
            return result;
        result.Measured[n - 1] = value;
        ReportProgress(progress, 70 + 10 * n);
    }
    if (sensorUnitNumber) {
        int32_t value = 0;
        // This address comes from the link's facts, not from the address map, so no key lookup can
        // fail here.
        if (!meter.Link.ReadInteger(meter.Link.Facts.SensorUnitNumberAddress, value)) {
            result.Outcome = TOutcome::Fail(NoAnswer);
            return result;
        }
        result.SensorUnitNumber = value;
    }
    result.Outcome = TOutcome::Success();
    return result;
}

TWriteAllResult WriteAll(TMeter meter, const TCalibrationSet &set, const QString &undoPath,
                         const TProgress &progress)
{
    // The false only keeps the sensor unit number out of reads made through this temporary object;
    // a number present in the set is still written.
    return TRegisterRules(meter, false).WriteAll(set, undoPath, progress);
}

TPointResult WritePoint(TMeter meter, int n, int32_t point)
{
    TPointResult result;
    result.Outcome = WriteKey(meter, PointKey(n), point);
    if (!result.Outcome)
        return result;
    int32_t measured = 0;
    // Outcome already reports the write, so a failed read-back only leaves Measured empty.
    if (ReadKey(meter, MeasuredKey(n), measured))
        result.Measured = measured;
    return result;
}

TPointResult WriteMeasuredPoint(TMeter meter, int n, int32_t point, int32_t measured)
{
    TPointResult result;
    // Each step runs only if the one before succeeded, and Outcome keeps the last one tried. A
    // failure can therefore mean that both values were written and only the read-back went
    // unanswered.
    result.Outcome = WriteKey(meter, PointKey(n), point);
    if (result.Outcome)
        result.Outcome = WriteKey(meter, MeasuredKey(n), measured);
    int32_t readBack = 0;
    if (result.Outcome)
        result.Outcome = ReadKey(meter, MeasuredKey(n), readBack);
    if (result.Outcome)
        result.Measured = readBack;
    return result;
}

TZeroResult AutomaticZero(TMeter meter, int steps, int stepMs, const TProgress &progress)
{
    TZeroResult result;
    result.Started = bool(WriteKey(meter, ZeroCommandKey, 1));
    if (!result.Started)
        return result;
    for (int step = 0; step < steps; ++step) {
        // Five steps report 0, 25, 50, 75 and 100, the last one before the final wait has run. A
        // single step reports 0, which avoids dividing by zero.
        ReportProgress(progress, steps > 1 ? 100 * step / (steps - 1) : 0);
        Wait(stepMs);
    }
    int32_t constant = 0;
    // Started stays true when this read fails; the empty Constant is the only sign of it.
    if (ReadKey(meter, ZeroConstantKey, constant))
        result.Constant = constant;
    return result;
}

TOutcome WriteZeroConstant(TMeter meter, int32_t value)
{
    return WriteKey(meter, ZeroConstantKey, value);
}

TOutcome WriteSensorUnitNumber(TMeter meter, int32_t value)
{
    const MeterChanges::TTarget target{
        QStringLiteral("SENSOR_UNIT_NO"), QStringLiteral("Sensor unit number"), {}};
    return MeterChanges::WriteInteger(meter.Link, target, meter.Link.Facts.SensorUnitNumberAddress, value,
                                      once)
                   .Written
               ? TOutcome::Success()
               : TOutcome::Fail(NoAnswer);
}

// The scale is kept by reference and must outlive the object, as the namespace-level
// CubicMetresPerHour does. Copying the meter does not copy its link or map, which are references
// too.
TRules::TRules(TMeter meter, const TPointScale &scale, CalibrationFile::TLayout layout)
    : m_meter(meter), m_scale(scale), m_layout(layout)
{
}

TWriteAllResult TRules::WriteAll(const TCalibrationSet &set, const QString &undoPath,
                                 const TProgress &progress)
{
    TWriteAllResult result;
    ReportProgress(progress, 0);
    // An empty path skips the backup and leaves Undo at NotAsked.
    if (!undoPath.isEmpty()) {
        result.Undo = SaveHeld(undoPath, result.UndoError);
        if (result.Undo != TUndo::Saved) {
            result.Outcome = TOutcome::Fail(result.UndoError);
            return result;
        }
    }
    WriteSet(set, progress, result);
    return result;
}

// Saves what the meter holds as a calibration data file.
TUndo TRules::SaveHeld(const QString &path, QString &error)
{
    const TReadResult held = ReadHeld();
    // ReadAll lets a missing zero constant pass, but a file of this layout needs it; without this
    // test a 0 would be saved as if the meter held it.
    const bool zeroMissing = m_layout == CalibrationFile::TLayout::ZeroConstant && !held.ZeroConstant;
    if (!held.Outcome || zeroMissing) {
        // When only the zero constant is missing, the read itself succeeded and has no failure
        // text, so the general one stands in.
        error = held.Outcome.Failure.isEmpty() ? NoAnswer : held.Outcome.Failure;
        return TUndo::NotRead;
    }
    CalibrationFile::TData data;
    for (int i = 0; i < 3; ++i) {
        // The dereferences rely on ReadHeld filling all three points and measured values whenever
        // it reports success. Points are saved in the scale's base unit, so 1500 on the wire
        // becomes 1.5, while measured values stay plain counts.
        data.Points[i] = PointFromWire(m_scale, m_scale.BaseUnit, *held.Points[i]);
        data.Measured[i] = *held.Measured[i];
    }
    // The fallback to 0 applies only to layouts without a zero constant, as the check above has
    // returned otherwise.
    data.ZeroConstant = held.ZeroConstant.value_or(0);
    if (held.Diameter)
        data.Diameter = QString::number(*held.Diameter);
    error = WriteFileAtomically(path, CalibrationFile::Write(data, m_layout));
    return error.isEmpty() ? TUndo::Saved : TUndo::NotSaved;
}

TRegisterRules::TRegisterRules(TMeter meter, bool sensorUnitNumber)
    : TRules(meter, CubicMetresPerHour, CalibrationFile::TLayout::ZeroConstant),
      m_sensorUnitNumber(sensorUnitNumber)
{
}

TPointResult TRegisterRules::WritePoint(int n, int32_t point)
{
    // The Calibration:: prefix is needed here and in the methods below, because the member of the
    // same name hides the free function.
    return Calibration::WritePoint(m_meter, n, point);
}

TPointResult TRegisterRules::WriteMeasuredPoint(int n, int32_t point, int32_t measured)
{
    return Calibration::WriteMeasuredPoint(m_meter, n, point, measured);
}

TReadResult TRegisterRules::ReadAll(const TProgress &progress)
{
    return Calibration::ReadAll(m_meter, m_sensorUnitNumber, progress);
}

TReadResult TRegisterRules::ReadHeld()
{
    // Leaves out the sensor unit number, which the undo data does not carry, so failing to read it
    // cannot block a write.
    return Calibration::ReadAll(m_meter, false);
}

void TRegisterRules::WriteSet(const TCalibrationSet &set, const TProgress &progress, TWriteAllResult &result)
{
    WriteRegisters(m_meter, set, progress, result);
}

} // namespace Calibration
