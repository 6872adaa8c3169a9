// Calibration data files: parsing never crashes or reads out of bounds, and what the program writes
// from an accepted file reads back the same. The program writes points it holds as the meter's
// integers (thousandths of m3/h), so the check goes through them: a hand-made file's seventeenth
// digit is not kept, as fifteen significant digits are written.

#include "operations/Calibration.h"
#include "operations/CalibrationFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const CalibrationFile::TParsed parsed = CalibrationFile::Parse(file);
    if (parsed.Error != CalibrationFile::TError::None)
        return 0;
    CalibrationFile::TData held = parsed.Data;
    for (double &point : held.Points) {
        const std::optional<int32_t> wire = Calibration::PointToWire(Calibration::BaseFlowUnit, point);
        if (!wire)
            std::abort(); // accepted, yet no register can hold it
        point = Calibration::PointFromWire(Calibration::BaseFlowUnit, *wire);
    }
    const CalibrationFile::TParsed again = CalibrationFile::Parse(CalibrationFile::Write(held));
    if (again.Error != CalibrationFile::TError::None || again.Data.Points != held.Points ||
        again.Data.Measured != held.Measured || again.Data.ZeroConstant != held.ZeroConstant)
        std::abort();
    return 0;
}
