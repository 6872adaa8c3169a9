// Calibration data files: parsing never crashes or reads out of bounds, and a file it accepts says
// the same once written again.

#include "operations/CalibrationFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const CalibrationFile::TParsed parsed = CalibrationFile::Parse(file);
    if (parsed.Error != CalibrationFile::TError::None)
        return 0;
    const CalibrationFile::TParsed again = CalibrationFile::Parse(CalibrationFile::Write(parsed.Data));
    if (again.Error != CalibrationFile::TError::None || again.Data.Points != parsed.Data.Points ||
        again.Data.Measured != parsed.Data.Measured || again.Data.ZeroConstant != parsed.Data.ZeroConstant)
        std::abort();
    return 0;
}
