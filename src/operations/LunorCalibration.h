#pragma once

#include "Calibration.h"

// The calibration of a Lunor meter. It holds its points in thousandths of l/s, converted from the
// unit shown with the Lunor flow factors and rounded halves to even, and takes them through the
// link's calibration commands; on the proprietary serial link it gives them back from keyed
// parameters, on the register protocols by the link's pair read, which also tells the sensor's DN.
// Every step repeats while it fails and the user answers Retry ("Reading error" / "Write error");
// Abort fails the step.
namespace LunorCalibration {

// Lunor meters: l/s with the factors of the Lunor flow units.
extern const Calibration::TPointScale LitresPerSecond;

class TRules : public Calibration::TRules
{
public:
    explicit TRules(Calibration::TMeter meter);

    // The point by WriteCalibrationPoint, then the measured value read back. An aborted read-back
    // still leaves the write done.
    Calibration::TPointResult WritePoint(int n, int32_t point) override;
    // The pair by WriteCalibrationPair, then both read back. On the proprietary link an aborted
    // read of the point raises EReadingError "Reading error".
    Calibration::TPointResult WriteMeasuredPoint(int n, int32_t point, int32_t measured) override;
    // Proprietary link: points 1..3 (progress 20, 40, 50), measured values 1..3 (60, 80, 100).
    // Register protocols: pairs 1..3 (33, 66, 100), then the diameter.
    Calibration::TReadResult ReadAll(const TProgress &progress = {}) override;

protected:
    // Pairs 1..3 (progress 30, 60, 90).
    void WriteSet(const Calibration::TCalibrationSet &set, const TProgress &progress,
                  Calibration::TWriteAllResult &result) override;

private:
    bool Serial() const;
    bool ReadMeasured(int n, int32_t &measured);
};

// Starts the meter's zero-flow adjustment: 1 written to "ZERO_FLOW". The meter finds its constant
// on its own; nothing is read.
Calibration::TOutcome WriteZeroFlow(Calibration::TMeter meter);

} // namespace LunorCalibration
