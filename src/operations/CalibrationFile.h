#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// A calibration data file: an INI file with the section "CALIBRATION" and the keys
// "CalibrationPoint1".."3" (in the meter's base unit: m3/h for Korvel and Varnex, l/s for Lunor),
// "MeasuredPoint1".."3" and, by the tool's layout, "ZeroFlowConst" or, in a section "INFO" after
// it, the sensor's "DIAMETER" (which is written for the record and not read back), in this order.
// Numbers are written with a decimal point, whatever the user's locale, so that a file reads the
// same on every computer; a comma is read too, as older files on some computers have it.
namespace CalibrationFile {

enum class TLayout
{
    ZeroConstant,
    Diameter,
};

// A calibration file has seven short lines; anything longer than this is something else.
inline constexpr qsizetype LargestFile = 64 * 1024;

struct TData
{
    std::array<double, 3> Points{}; // in the base unit
    std::array<int32_t, 3> Measured{};
    int32_t ZeroConstant = 0;
    QString Diameter; // the text shown for the sensor's DN; written up to its first control character
};

// The whole file, CR LF line ends.
QByteArray Write(const TData &data, TLayout layout = TLayout::ZeroConstant);

enum class TError
{
    None,
    NotIni,   // not an INI file with the section "CALIBRATION"
    BadValue, // a value that is no number, or none the meter's registers can hold
};

struct TParsed
{
    TError Error = TError::None;
    int Line = 0; // NotIni: the first line that is no INI line (0: no such line, the section is missing)
    QString Key;  // BadValue: the key and its text
    QString Value;
    TData Data;          // with Error None; a missing key reads as 0
    QStringList Missing; // with Error None: the keys of the layout the file lacks
};

// Checks the whole file before anything is taken from it; the zero-flow constant only in its
// layout.
TParsed Parse(const QByteArray &file, TLayout layout = TLayout::ZeroConstant);

} // namespace CalibrationFile
