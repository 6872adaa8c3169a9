/*
 * Converts between a meter's 32-bit integers and the text a user sees or types, following the
 * node's kind, digits and limits. Text and ValueText go from integer to text, Parse goes back.
 * Parse first asks AccessOf whether the node takes a value, then handles selections, raw integers
 * and decimal numbers in that order. Both number paths end in withinLimits, which yields either
 * the integer or a refusal message. Decimal points are placed and removed with integer arithmetic,
 * so no binary rounding enters the value.
 */
#include "ParameterValue.h"

#include "model/NodeClass.h"
#include "model/ValueEncodings.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ParameterValue {

namespace {
// Returns 1 for an exponent of zero or less. The callers stay within MaxDecimals, so the result
// fits easily.
int64_t power10(int exponent)
{
    int64_t p = 1;
    for (int i = 0; i < exponent; ++i)
        p *= 10;
    return p;
}

// Numbers beyond these many decimals cannot come from a 32-bit register anyway.
constexpr int MaxDecimals = 9;

// The digits and limits a value keeps: a four-value node's second pair has its own.
struct TShape
{
    int IntDigits;
    int Decimals;
    double Min;
    double Max;
};

TShape shapeOf(const TNode &node, int value)
{
    // Values 1 and 2 form the first pair of a four-value node, 3 and 4 the second. Other kinds
    // have one shape whatever value says.
    if (node.Kind == nk4Win && value > 2)
        return {node.IntDigits2, node.Decimals2, node.Min2, node.Max2};
    return {node.IntDigits1, node.Decimals1, node.Min1, node.Max1};
}

std::optional<int32_t> withinLimits(const TShape &shape, int64_t value, QString &refusal)
{
    const long double v = static_cast<long double>(value);
    // The 32-bit range is tested as well as the node's limits, since those may be wider than a
    // register and the cast below must not cut the number.
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min() ||
        v > ScaledLimit(shape.Max, shape.Decimals) || v < ScaledLimit(shape.Min, shape.Decimals)) {
        // The message shows the limits in the shown unit, not scaled, even when the user typed a
        // raw integer.
        refusal = QStringLiteral("out of the limits %1 to %2")
                      .arg(shape.Min, 0, 'g', 15)
                      .arg(shape.Max, 0, 'g', 15);
        return std::nullopt;
    }
    return int32_t(value);
}
} // namespace

QString DecimalText(int32_t value, int decimals)
{
    if (decimals <= 0 || decimals > MaxDecimals)
        return QString::number(value);
    // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    const int64_t scale = power10(decimals);
    // The sign is written separately, as the whole part alone would lose it: -5 with two decimals
    // gives 0 and 5, padded to 05, hence -0.05.
    return QStringLiteral("%1%2.%3")
        .arg(value < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / scale)
        .arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
}

TAccess AccessOf(const TNode &node)
{
    switch (node.Kind) {
    case nkMenu:
        return TAccess::Folder;
    case nkPasw:
        return TAccess::Secret;
    case nkEdit:
    case nkISel:
    case nk4Win:
        return TAccess::ReadWrite;
    case nkBool:
        return TAccess::Command;
    // Kinds not named above count as read-only, so a new kind cannot be written until it is added
    // here.
    default:
        return TAccess::ReadOnly;
    }
}

long double ScaledLimit(double limit, int decimals)
{
    const long double scaled = static_cast<long double>(limit) * std::pow(10.0L, decimals);
    const long double whole = std::round(scaled);
    // The tolerance is relative for large limits and 1e-9 for small ones. A real fraction
    // survives: 0.125 with two decimals stays 12.5, so 12 passes as a maximum and 13 does not.
    return std::fabs(scaled - whole) <= 1e-9L * std::max(1.0L, std::fabs(whole)) ? whole : scaled;
}

QStringList SelectionOptions(const TNode &node)
{
    QStringList options;
    // Texts[0] is skipped, so option 0 comes from Texts[1]. Empty lists still add an entry,
    // because an option's position is the value written to the meter.
    for (size_t i = 1; i < node.Texts.size(); ++i) {
        const QStringList &strings = node.Texts[i].Strings;
        options << (strings.isEmpty() ? QStringLiteral("unknown") : strings.first());
    }
    return options;
}

bool ChangesCommunication(const QString &key)
{
    static const QStringList keys = {QStringLiteral("MODBUS_SLAVE_ADDRESS"),
                                     QStringLiteral("MODBUS_BAUDRATE"), QStringLiteral("MODBUS_PARITY")};
    // Matches part of the key, so a prefix or suffix around these names does not hide the change.
    return std::any_of(keys.begin(), keys.end(),
                       [&key](const QString &known) { return key.contains(known); });
}

QString UnitName(const TNode &node)
{
    // Index 0 stands for no unit, so the table's first entry is not returned.
    if (node.Unit1 <= 0 || node.Unit1 >= NodeUnitNames.size())
        return {};
    return NodeUnitNames.at(node.Unit1);
}

QString Text(const TNode &node, int32_t raw)
{
    switch (node.Kind) {
    case nkISel: {
        const QStringList options = SelectionOptions(node);
        // A value without an option is shown with its number, so an unexpected register content
        // stays visible.
        return raw >= 0 && raw < options.size() ? options.at(raw) : QStringLiteral("unknown (%1)").arg(raw);
    }
    case nkIHex:
        // The width is a minimum: with four digits, 42 becomes 002A, but longer values are not
        // cut. The clamp keeps it within the eight digits of 32 bits, and the cast shows negative
        // values as their bit pattern.
        return QString::asprintf("%.*X", std::clamp(node.IntDigits1, 1, 8), uint32_t(raw));
    case nkIBin:
        return BitString(uint32_t(raw), node.IntDigits1);
    case nkIHDT:
        return QString::asprintf("%.8x", uint32_t(raw));
    default:
        break;
    }
    return DecimalText(raw, node.Decimals1);
}

QString ValueText(const TNode &node, int value, int32_t raw)
{
    if (node.Kind != nk4Win)
        return Text(node, raw);
    return DecimalText(raw, value <= 2 ? node.Decimals1 : node.Decimals2);
}

QString ValueUnit(const TNode &node, int value)
{
    if (node.Kind == nkISel)
        return {};
    const int unit = node.Kind == nk4Win && value > 2 ? node.Unit2 : node.Unit1;
    return unit > 0 && unit < NodeUnitNames.size() ? NodeUnitNames.at(unit) : QString();
}

QString PairOrderRefusal(const QString &nodeText, const std::array<int64_t, 4> &values)
{
    const auto [a, b, c, d] = values;
    // Equal values pass in both pairs; a refusal needs a strictly smaller second member. The first
    // pair is checked first, so its message wins when both are wrong.
    if (b < a)
        return QStringLiteral("The second value must be higher than first");
    if (d < c && nodeText != QStringLiteral("Calibration point 1,2"))
        return QStringLiteral("The fourth value must be higher than third");
    return {};
}

TParsed Parse(const TNode &node, const QString &text, bool raw, int value)
{
    TParsed parsed;
    const TShape shape = shapeOf(node, value);
    const QString typed = text.trimmed();
    switch (AccessOf(node)) {
    case TAccess::Folder:
        parsed.Refusal = QStringLiteral("a folder, not a value");
        return parsed;
    case TAccess::Secret:
        parsed.Refusal = QStringLiteral("a password: open its level with --level instead");
        return parsed;
    case TAccess::ReadOnly:
        parsed.Refusal = QStringLiteral("read-only");
        return parsed;
    case TAccess::Command:
        // Anything but a plain 1 is refused, so a command is not triggered by 0 or 01.
        if (typed == QStringLiteral("1"))
            parsed.Raw = 1;
        else
            parsed.Refusal = QStringLiteral("a command: set it to 1 to carry it out");
        return parsed;
    case TAccess::ReadWrite:
        break;
    }

    if (node.Kind == nkISel) {
        const QStringList options = SelectionOptions(node);
        bool isNumber = false;
        const int position = typed.toInt(&isNumber);
        // A number is taken as a position, counted from 0, whether or not raw is set.
        if (isNumber && position >= 0 && position < options.size()) {
            parsed.Raw = position;
            return parsed;
        }
        // The typed text is escaped, so a caption with brackets or dots is matched literally,
        // ignoring case. With equal captions the first one wins.
        const qsizetype found =
            options.indexOf(QRegularExpression(QStringLiteral("^%1$").arg(QRegularExpression::escape(typed)),
                                               QRegularExpression::CaseInsensitiveOption));
        // A number outside the positions is refused even if a caption reads the same, so digits
        // have a single meaning.
        if (!isNumber && found >= 0) {
            parsed.Raw = int32_t(found);
            return parsed;
        }
        parsed.Refusal = QStringLiteral("not one of: %1").arg(options.join(QStringLiteral(", ")));
        return parsed;
    }

    // Twelve digits at most keep toLongLong from overflowing; withinLimits then refuses what
    // exceeds 32 bits.
    static const QRegularExpression integerPattern(QStringLiteral("^[+-]?\\d{1,12}$"));
    static const QRegularExpression decimalPattern(
        QStringLiteral("^([+-]?)(\\d{0,12})(?:[.,](\\d{1,12}))?$"));
    if (raw) {
        if (!integerPattern.match(typed).hasMatch()) {
            parsed.Refusal = QStringLiteral("not a whole number");
            return parsed;
        }
        parsed.Raw = withinLimits(shape, typed.toLongLong(), parsed.Refusal);
        return parsed;
    }
    const QRegularExpressionMatch match = decimalPattern.match(typed);
    // Both digit groups are optional in the pattern, so an empty text or a lone sign gets this far
    // and is refused here. A text such as .5 is accepted.
    if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0)) {
        parsed.Refusal = QStringLiteral("not a number");
        return parsed;
    }
    const int decimals = std::clamp(shape.Decimals, 0, MaxDecimals);
    // Zeros that add no digit to the value ("007.50") are no digits of the editor.
    QString whole = match.captured(2);
    // The lookahead spares the last digit, so 000 becomes 0 and not an empty text.
    whole.remove(QRegularExpression(QStringLiteral("^0+(?=\\d)")));
    QString fraction = match.captured(3);
    fraction.remove(QRegularExpression(QStringLiteral("0+$")));
    // One digit is granted even to a node without whole digits, so that 0.5 can be typed with its
    // leading zero.
    if (whole.size() > std::max(shape.IntDigits, 1)) {
        parsed.Refusal =
            QStringLiteral("too many digits: %1 before the point at most").arg(std::max(shape.IntDigits, 1));
        return parsed;
    }
    if (fraction.size() > decimals) {
        parsed.Refusal = decimals == 0
                             ? QStringLiteral("too many digits: a whole number")
                             : QStringLiteral("too many digits: %1 after the point at most").arg(decimals);
        return parsed;
    }
    // Padding the fraction to the node's decimals turns it into the low digits: 007.50 with two
    // decimals is 7 and 5, giving 7 * 100 + 50 = 750.
    int64_t number = whole.toLongLong() * power10(decimals) +
                     fraction.leftJustified(decimals, QLatin1Char('0')).toLongLong();
    // The sign is applied to the finished number, because in -0.5 the whole part is 0 and could
    // not carry it.
    if (match.captured(1) == QStringLiteral("-"))
        number = -number;
    parsed.Raw = withinLimits(shape, number, parsed.Refusal);
    return parsed;
}

} // namespace ParameterValue
