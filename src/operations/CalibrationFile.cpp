/*
 * Turns calibration data into INI text and back. Write formats the values line by line for the
 * chosen layout. Parse works in two passes: it first walks the lines and collects the values of
 * the calibration section in a hash, then converts them in a fixed order through ParsePoint and
 * ParseInteger. The first failure ends the work and is returned in TParsed. Nothing is kept
 * between calls.
 */
#include "CalibrationFile.h"

#include "Calibration.h"
#include "model/TextDecoding.h"

#include <QHash>
#include <QLocale>
#include <QStringList>
#include <optional>

namespace {

const QString Section = QStringLiteral("CALIBRATION");
const QString PointKey = QStringLiteral("CalibrationPoint%1");
const QString MeasuredKey = QStringLiteral("MeasuredPoint%1");
const QString ZeroKey = QStringLiteral("ZeroFlowConst");
const QString InfoSection = QStringLiteral("INFO");
const QString DiameterKey = QStringLiteral("DIAMETER");

// Fifteen significant digits, as a float's shortest general text, with a point.
QString PointText(double value)
{
    return QLocale::c().toString(value, 'g', 15);
}

// The text up to its first control character: a line break would start a line of its own, and a
// NUL makes the file unreadable.
QString OneLine(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end).unicode() >= 0x20)
        ++end;
    return text.left(end).trimmed();
}

// A comma becomes the decimal point only when the text has no point, so "1,5" reads as 1.5. A
// number also has to pass PointToWire in the base flow unit, so a well-formed value can still be
// refused.
std::optional<double> ParsePoint(QString text)
{
    text = text.trimmed();
    if (!text.contains(QLatin1Char('.')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !Calibration::PointToWire(Calibration::BaseFlowUnit, value))
        return std::nullopt;
    return value;
}

// Base 10 is fixed: "010" is ten, "0x1F" is refused, and so is a number beyond the range of int.
std::optional<int32_t> ParseInteger(const QString &text)
{
    bool ok = false;
    const int32_t value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

namespace CalibrationFile {

QByteArray Write(const TData &data, TLayout layout)
{
    QStringList lines;
    lines << QLatin1Char('[') + Section + QLatin1Char(']');
    for (int n = 1; n <= 3; ++n)
        lines << PointKey.arg(n) + QLatin1Char('=') + PointText(data.Points[n - 1]);
    for (int n = 1; n <= 3; ++n)
        lines << MeasuredKey.arg(n) + QLatin1Char('=') + QString::number(data.Measured[n - 1]);
    switch (layout) {
    case TLayout::ZeroConstant:
        lines << ZeroKey + QLatin1Char('=') + QString::number(data.ZeroConstant);
        break;
    case TLayout::Diameter:
        lines << QLatin1Char('[') + InfoSection + QLatin1Char(']')
              << DiameterKey + QLatin1Char('=') + OneLine(data.Diameter);
        break;
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

TParsed Parse(const QByteArray &file, TLayout layout)
{
    TParsed parsed;
    // Checked on the raw bytes before decoding. UTF-16 text with plain Latin letters has zero
    // bytes and so ends here as well.
    if (file.size() > LargestFile || file.contains('\0')) {
        parsed.Error = TError::NotIni;
        return parsed;
    }
    // The section's values by upper-case key; the first of a key counts, as Windows reads it.
    QHash<QString, QString> values;
    bool inSection = false;
    bool sectionFound = false;
    const QStringList lines = TextDecoding::Decode(file).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = line.mid(1, line.size() - 2).trimmed().compare(Section, Qt::CaseInsensitive) == 0;
            sectionFound = sectionFound || inSection;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines of other sections must pass this test too, though their values are not kept.
        // indexOf gives -1 without an equals sign and 0 when the key is empty.
        if (equals <= 0 || line.left(equals).trimmed().isEmpty()) {
            parsed.Error = TError::NotIni;
            parsed.Line = i + 1;
            return parsed;
        }
        const QString key = line.left(equals).trimmed().toUpper();
        if (inSection && !values.contains(key))
            values.insert(key, line.mid(equals + 1).trimmed());
    }
    if (!sectionFound) {
        parsed.Error = TError::NotIni;
        return parsed;
    }
    // Notes an absent key once and lets it read as "0". A key with nothing after its equals sign
    // gives an empty text instead, which neither parser takes, so it ends as a bad value.
    const auto text = [&values, &parsed](const QString &key) {
        if (!values.contains(key.toUpper()) && !parsed.Missing.contains(key))
            parsed.Missing << key;
        return values.value(key.toUpper(), QStringLiteral("0"));
    };
    // Missing is cleared after the call of text, which may add to it, and the points already
    // converted are dropped so that a refused file hands out no partial data.
    const auto refuse = [&parsed, &text](const QString &key) {
        parsed.Error = TError::BadValue;
        parsed.Key = key;
        parsed.Value = text(key);
        parsed.Data = {};
        parsed.Missing.clear();
        return parsed;
    };
    for (int n = 1; n <= 3; ++n) {
        const QString key = PointKey.arg(n);
        const std::optional<double> point = ParsePoint(text(key));
        if (!point)
            return refuse(key);
        parsed.Data.Points[n - 1] = *point;
    }
    for (int n = 1; n <= 3; ++n) {
        const QString key = MeasuredKey.arg(n);
        const std::optional<int32_t> measured = ParseInteger(text(key));
        if (!measured)
            return refuse(key);
        parsed.Data.Measured[n - 1] = *measured;
    }
    // In the other layout ZeroConstant keeps its 0 and its key is not reported as missing.
    if (layout != TLayout::ZeroConstant)
        return parsed;
    const std::optional<int32_t> zero = ParseInteger(text(ZeroKey));
    if (!zero)
        return refuse(ZeroKey);
    parsed.Data.ZeroConstant = *zero;
    return parsed;
}

} // namespace CalibrationFile
