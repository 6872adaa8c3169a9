/*
 * Carries the calibration steps out over the link and turns them into outcomes, values and journal
 * entries. Point writes use the same link commands on every protocol; reads branch on Serial(),
 * fetching single keyed parameters on the serial protocol and a point with its measured value in
 * one call otherwise. These steps go through retried, so a failed step means that the user gave
 * up. Point writes are journaled before their outcome is tested, which records the aborted ones
 * too.
 */
#include "LunorCalibration.h"

#include "AbortRetry.h"
#include "LunorStatistics.h"
#include "MeterChanges.h"

#include "link/MyCommunicationClass.h"
#include "model/Errors.h"

using Calibration::TOutcome;

namespace {

const QString Aborted = QStringLiteral("Aborted");
const QString DiameterKey = QStringLiteral("DIAMETER");
const QString ZeroFlowKey = QStringLiteral("ZERO_FLOW");

double toLitresPerSecond(uint8_t unit, double value)
{
    return FlowToLitresPerSecond(unit, value);
}

double fromLitresPerSecond(uint8_t unit, double litresPerSecond)
{
    return ConvertFlow(unit, litresPerSecond);
}

// Turns the yes or no of the Abort/Retry loop into an outcome; false means that the user chose
// Abort, so the failure text is fixed.
TOutcome retried(const QString &message, const std::function<bool()> &step)
{
    return RunWithAbortRetryText(message, step) ? TOutcome::Success() : TOutcome::Fail(Aborted);
}

// A calibration command of the meter, for the journal: the point (and its measured value) written.
void recordPoint(int n, int32_t point, std::optional<int32_t> measured, const TOutcome &outcome)
{
    TChange change;
    change.Key = Calibration::PointKey(n);
    change.Name = QStringLiteral("Calibration point %1").arg(n);
    change.New.Raw = qint64(point);
    // Gives "1500, measured 1498" when a pair was written, and "1500" when only the point was.
    change.New.Text =
        measured ? QStringLiteral("%1, measured %2").arg(point).arg(*measured) : QString::number(point);
    change.Outcome = outcome ? TChangeOutcome::Written : TChangeOutcome::Failed;
    if (!outcome)
        change.Message = outcome.Failure;
    MeterChanges::Record(change);
}

// When no address is found, the outcome filled in by AddressOf is returned and the value is not
// read. value is meaningful only on success.
TOutcome readKey(const Calibration::TMeter &meter, const QString &key, int32_t &value)
{
    TOutcome outcome;
    const std::optional<int> address = Calibration::AddressOf(meter, key, outcome);
    if (!address)
        return outcome;
    return retried(ReadingErrorText, [&] { return meter.Link.ReadInteger(*address, value); });
}

} // namespace

namespace LunorCalibration {

// Exact halves go to the even neighbour: 12.5 becomes 12 and 13.5 becomes 14. The const has
// external linkage only because the header declares it extern.
const Calibration::TPointScale LitresPerSecond{4, toLitresPerSecond, fromLitresPerSecond,
                                               Calibration::TRounding::HalfToEven};

TRules::TRules(Calibration::TMeter meter)
    : Calibration::TRules(meter, LitresPerSecond, CalibrationFile::TLayout::Diameter)
{
}

bool TRules::Serial() const
{
    return m_meter.Protocol == pkLunorSerial;
}

bool TRules::ReadMeasured(int n, int32_t &measured)
{
    if (Serial())
        return bool(readKey(m_meter, Calibration::MeasuredKey(n), measured));
    // The pair read also returns the point, which is dropped here.
    int32_t point = 0;
    return bool(
        retried(ReadingErrorText, [&] { return m_meter.Link.ReadCalibrationPair(n, point, measured); }));
}

Calibration::TPointResult TRules::WritePoint(int n, int32_t point)
{
    Calibration::TPointResult result;
    // The meter's program names this step a read.
    result.Outcome = retried(ReadingErrorText, [&] { return m_meter.Link.WriteCalibrationPoint(n, point); });
    recordPoint(n, point, std::nullopt, result.Outcome);
    if (!result.Outcome)
        return result;
    int32_t measured = 0;
    if (ReadMeasured(n, measured))
        result.Measured = measured;
    return result;
}

Calibration::TPointResult TRules::WriteMeasuredPoint(int n, int32_t point, int32_t measured)
{
    Calibration::TPointResult result;
    result.Outcome =
        retried(WriteErrorText, [&] { return m_meter.Link.WriteCalibrationPair(n, point, measured); });
    recordPoint(n, point, measured, result.Outcome);
    if (!result.Outcome)
        return result;
    int32_t pointRead = 0;
    int32_t measuredRead = 0;
    if (Serial()) {
        if (!readKey(m_meter, Calibration::PointKey(n), pointRead))
            throw EReadingError(ReadingErrorText);
        // From here on Outcome tells about the read-back, not the write: an abort turns it into a
        // failure although the journal already shows the pair as written.
        result.Outcome = readKey(m_meter, Calibration::MeasuredKey(n), measuredRead);
    } else {
        result.Outcome = retried(
            ReadingErrorText, [&] { return m_meter.Link.ReadCalibrationPair(n, pointRead, measuredRead); });
    }
    if (result.Outcome) {
        result.Point = pointRead;
        result.Measured = measuredRead;
    }
    return result;
}

Calibration::TReadResult TRules::ReadAll(const TProgress &progress)
{
    Calibration::TReadResult result;
    ReportProgress(progress, 0);
    if (Serial()) {
        // The points 1..3, then the measured values 1..3.
        const int gauge[] = {20, 40, 50, 60, 80, 100};
        for (int i = 0; i < 6; ++i) {
            // i runs over two groups of three: i = 1 is point 2 and i = 4 is measured value 2,
            // both stored at index 1.
            const int n = i % 3 + 1;
            const bool point = i < 3;
            int32_t value = 0;
            result.Outcome =
                readKey(m_meter, point ? Calibration::PointKey(n) : Calibration::MeasuredKey(n), value);
            if (!result.Outcome)
                return result;
            (point ? result.Points : result.Measured)[n - 1] = value;
            ReportProgress(progress, gauge[i]);
        }
        return result;
    }
    const int pairGauge[] = {33, 66, 100};
    for (int n = 1; n <= 3; ++n) {
        int32_t point = 0;
        int32_t measured = 0;
        result.Outcome =
            retried(ReadingErrorText, [&] { return m_meter.Link.ReadCalibrationPair(n, point, measured); });
        if (!result.Outcome)
            return result;
        result.Points[n - 1] = point;
        result.Measured[n - 1] = measured;
        ReportProgress(progress, pairGauge[n - 1]);
    }
    // The gauge already stands at 100 here. Giving up on the diameter fails the outcome, though
    // the three pairs stay in the result.
    int32_t diameter = 0;
    result.Outcome = readKey(m_meter, DiameterKey, diameter);
    if (result.Outcome)
        result.Diameter = diameter;
    return result;
}

// Stops at the first pair given up, leaving the earlier pairs in the meter and in the journal;
// MeasuredWritten is set only after all three.
void TRules::WriteSet(const Calibration::TCalibrationSet &set, const TProgress &progress,
                      Calibration::TWriteAllResult &result)
{
    for (int n = 1; n <= 3; ++n) {
        result.Outcome = retried(WriteErrorText, [&] {
            return m_meter.Link.WriteCalibrationPair(n, set.Points[n - 1], set.Measured[n - 1]);
        });
        recordPoint(n, set.Points[n - 1], set.Measured[n - 1], result.Outcome);
        if (!result.Outcome)
            return;
        ReportProgress(progress, 30 * n);
    }
    result.MeasuredWritten = true;
}

// retried is not used because WriteInteger takes the repeat loop as a callback that returns a
// bool; its Written flag is then turned into the outcome. A missing address fails before the write
// is tried.
TOutcome WriteZeroFlow(Calibration::TMeter meter)
{
    TOutcome outcome;
    const std::optional<int> address = Calibration::AddressOf(meter, ZeroFlowKey, outcome);
    if (!address)
        return outcome;
    MeterChanges::TTarget target{ZeroFlowKey, QStringLiteral("Zero flow"), {}};
    target.Command = true;
    return MeterChanges::WriteInteger(
               meter.Link, target, *address, 1,
               [](const std::function<bool()> &write) {
                   return RunWithAbortRetryText(WriteErrorText, write);
               }).Written
               ? TOutcome::Success()
               : TOutcome::Fail(Aborted);
}

} // namespace LunorCalibration
