#include "Calibration.h"

#include "BackupOperations.h"
#include "CalibrationFile.h"

#include "link/MyCommunicationClass.h"
#include "model/AddressMap.h"
#include "model/Errors.h"
#include "model/ValueEncodings.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <limits>

namespace {

const char *const PointKeys[] = {"CALIBRATION_POINT_ONE", "CALIBRATION_POINT_TWO", "CALIBRATION_POINT_THREE"};
const char *const MeasuredKeys[] = {"MEASURED_POINT_ONE", "MEASURED_POINT_TWO", "MEASURED_POINT_THREE"};
const QString ZeroConstantKey = QStringLiteral("ZERO_FLOW_CONSTANT");
const QString ZeroCommandKey = QStringLiteral("ZERO_FLOW");
const QString NoAnswer = QStringLiteral("No answer");

std::optional<int32_t> Rounded(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    if (rounded < double(std::numeric_limits<int32_t>::min()) || rounded > double(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return int32_t(rounded);
}

Calibration::TOutcome Done()
{
    return {true, {}};
}

Calibration::TOutcome Failed(const QString &why)
{
    return {false, why};
}

// The link's address of a key, or the failure of a key the map lacks.
std::optional<int> AddressOf(const Calibration::TMeter &meter, const QString &key, Calibration::TOutcome &failure)
{
    try {
        const int address = meter.Map.GetAddress(meter.Protocol, key);
        if (address >= 0)
            return address;
    } catch (const EToolError &error) {
        failure = Failed(error.Message());
        return std::nullopt;
    }
    failure = Failed(QStringLiteral("Invalid address"));
    return std::nullopt;
}

Calibration::TOutcome ReadKey(const Calibration::TMeter &meter, const QString &key, int32_t &value)
{
    Calibration::TOutcome outcome;
    const std::optional<int> address = AddressOf(meter, key, outcome);
    if (!address)
        return outcome;
    return meter.Link.ReadInteger(*address, value) ? Done() : Failed(NoAnswer);
}

Calibration::TOutcome WriteKey(const Calibration::TMeter &meter, const QString &key, int32_t value)
{
    Calibration::TOutcome outcome;
    const std::optional<int> address = AddressOf(meter, key, outcome);
    if (!address)
        return outcome;
    return meter.Link.WriteInteger(*address, value) ? Done() : Failed(NoAnswer);
}

QString PointKey(int n)
{
    return QLatin1String(PointKeys[n - 1]);
}

QString MeasuredKey(int n)
{
    return QLatin1String(MeasuredKeys[n - 1]);
}

void Report(const TProgress &progress, int percent)
{
    if (progress)
        progress(percent);
}

// Waits on the event loop, as the links do, so the windows keep painting and the timers running.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

namespace Calibration {

namespace {
// Saves what the meter holds as a calibration data file.
TUndo KeepUndo(const TMeter &meter, const QString &path, QString &error)
{
    const TReadResult held = ReadAll(meter, false);
    if (!held.Outcome || !held.ZeroConstant) {
        error = held.Outcome.Failure.isEmpty() ? NoAnswer : held.Outcome.Failure;
        return TUndo::NotRead;
    }
    CalibrationFile::TData data;
    for (int i = 0; i < 3; ++i) {
        data.Points[i] = PointFromWire(BaseFlowUnit, *held.Points[i]);
        data.Measured[i] = *held.Measured[i];
    }
    data.ZeroConstant = *held.ZeroConstant;
    error = BackupOperations::WriteFileAtomically(path, CalibrationFile::Write(data));
    return error.isEmpty() ? TUndo::Saved : TUndo::NotSaved;
}
} // namespace

std::optional<int32_t> PointToWire(uint8_t unit, double value)
{
    return Rounded(FlowToBase(unit, value) * 1000.0);
}

double PointFromWire(uint8_t unit, int32_t wire)
{
    return FlowFromBase(unit, double(wire) / 1000.0);
}

std::optional<int32_t> CorrectedMeasured(int32_t value, double errorPercent)
{
    return Rounded((errorPercent + 100.0) / 100.0 * double(value));
}

std::optional<int32_t> ExtrapolateThird(const std::array<double, 3> &points, int32_t measured1, int32_t measured2)
{
    const double run = points[1] - points[0];
    if (run == 0.0)
        return std::nullopt;
    const double k = (double(measured2) - double(measured1)) / run;
    return Rounded(points[2] * k + (double(measured2) - points[1] * k));
}

TReadResult ReadAll(TMeter meter, bool sensorUnitNumber, const TProgress &progress)
{
    TReadResult result;
    Report(progress, 0);
    for (int n = 1; n <= 3; ++n) {
        int32_t value = 0;
        result.Outcome = ReadKey(meter, PointKey(n), value);
        if (!result.Outcome)
            return result;
        result.Points[n - 1] = value;
        Report(progress, 20 * n);
    }
    // The constant is a convenience here: without it the calibration is still complete.
    int32_t zero = 0;
    if (ReadKey(meter, ZeroConstantKey, zero)) {
        result.ZeroConstant = zero;
        Report(progress, 70);
    }
    for (int n = 1; n <= 3; ++n) {
        int32_t value = 0;
        result.Outcome = ReadKey(meter, MeasuredKey(n), value);
        if (!result.Outcome)
            return result;
        result.Measured[n - 1] = value;
        Report(progress, 70 + 10 * n);
    }
    if (sensorUnitNumber) {
        int32_t value = 0;
        if (!meter.Link.ReadSensorUnitNumber(value)) {
            result.Outcome = Failed(NoAnswer);
            return result;
        }
        result.SensorUnitNumber = value;
    }
    result.Outcome = Done();
    return result;
}

TWriteAllResult WriteAll(TMeter meter, const TCalibrationSet &set, const QString &undoPath, const TProgress &progress)
{
    TWriteAllResult result;
    Report(progress, 0);
    if (!undoPath.isEmpty()) {
        result.Undo = KeepUndo(meter, undoPath, result.UndoError);
        if (result.Undo != TUndo::Saved) {
            result.Outcome = Failed(result.UndoError);
            return result;
        }
    }
    for (int n = 1; n <= 3; ++n) {
        result.Outcome = WriteKey(meter, PointKey(n), set.Points[n - 1]);
        if (!result.Outcome)
            return result;
        Report(progress, 20 * n);
    }
    result.Outcome = WriteKey(meter, ZeroConstantKey, set.ZeroConstant);
    if (!result.Outcome)
        return result;
    Report(progress, 70);
    for (int n = 1; n <= 3; ++n) {
        result.Outcome = WriteKey(meter, MeasuredKey(n), set.Measured[n - 1]);
        if (!result.Outcome)
            return result;
        Report(progress, 70 + 10 * n);
    }
    result.MeasuredWritten = true;
    if (set.SensorUnitNumber)
        result.Outcome = WriteSensorUnitNumber(meter, *set.SensorUnitNumber);
    return result;
}

TPointResult WritePoint(TMeter meter, int n, int32_t point)
{
    TPointResult result;
    result.Outcome = WriteKey(meter, PointKey(n), point);
    if (!result.Outcome)
        return result;
    int32_t measured = 0;
    if (ReadKey(meter, MeasuredKey(n), measured))
        result.Measured = measured;
    return result;
}

TPointResult WriteMeasuredPoint(TMeter meter, int n, int32_t point, int32_t measured)
{
    TPointResult result;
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
        Report(progress, steps > 1 ? 100 * step / (steps - 1) : 0);
        Wait(stepMs);
    }
    int32_t constant = 0;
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
    return meter.Link.WriteSensorUnitNumber(value) ? Done() : Failed(NoAnswer);
}

} // namespace Calibration
