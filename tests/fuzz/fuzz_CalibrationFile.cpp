// Calibration data files, in both layouts (a zero-flow constant, or the sensor's DN under [INFO]):
// parsing never crashes or reads out of bounds, and what the program writes from an accepted file
// reads back the same. The program writes points it holds as the meter's integers (thousandths of
// the base unit, rounded the tool's way), so the check goes through them: a hand-made file's
// seventeenth digit is not kept, as fifteen significant digits are written. The DN text written
// stays on its line whatever it holds.

#include "operations/Calibration.h"
#include "operations/CalibrationFile.h"
#include "operations/LunorCalibration.h"

#include <cstdlib>

namespace {
void roundTrip(const QByteArray &file, CalibrationFile::TLayout layout, const Calibration::TPointScale &scale)
{
    const CalibrationFile::TParsed parsed = CalibrationFile::Parse(file, layout);
    if (parsed.Error != CalibrationFile::TError::None)
        return;
    CalibrationFile::TData held = parsed.Data;
    for (double &point : held.Points) {
        const std::optional<int32_t> wire = Calibration::PointToWire(scale, scale.BaseUnit, point);
        if (!wire)
            std::abort(); // accepted, yet no register can hold it
        point = Calibration::PointFromWire(scale, scale.BaseUnit, *wire);
    }
    // Whatever text the DN field might hold: the input's first bytes.
    held.Diameter = QString::fromLatin1(file.left(12));
    const QByteArray written = CalibrationFile::Write(held, layout);
    const CalibrationFile::TParsed again = CalibrationFile::Parse(written, layout);
    if (again.Error != CalibrationFile::TError::None || again.Data.Points != held.Points ||
        again.Data.Measured != held.Measured || again.Data.ZeroConstant != held.ZeroConstant)
        std::abort();
    if (written.count('\n') != (layout == CalibrationFile::TLayout::Diameter ? 9 : 8))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    roundTrip(file, CalibrationFile::TLayout::ZeroConstant, Calibration::CubicMetresPerHour);
    roundTrip(file, CalibrationFile::TLayout::Diameter, LunorCalibration::LitresPerSecond);
    return 0;
}
