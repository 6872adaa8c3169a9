#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

class TNode;

// A parameter's value as the service window's editors show and take it, without the windows: the
// meter's integer scaled by the node's decimals, a selection's option, the limits and digits a
// value must keep before it may be written.
namespace ParameterValue {

// What may be done with a node's value.
enum class TAccess
{
    ReadWrite, // number, selection and four-value editors
    ReadOnly,  // displays: plain, hexadecimal, binary, date-time
    Command,   // a switch: writing 1 carries out the meter's command
    Secret,    // a password: never read out, never written as a value
    Folder,    // a menu folder without a value
};
TAccess AccessOf(const TNode &node);

// A limit in the shown unit scaled to the integer on the wire (limit x 10^decimals, in extended
// precision). Limits are decimal numbers held as binary doubles, so 99.99 x 100 comes out a hair
// below 9999; a scaled limit that close to a whole number is taken as that number.
long double ScaledLimit(double limit, int decimals);

// The option captions of a selection node: the first string of each text list after the names,
// "unknown" for an empty list; none unless the node has option lists.
QStringList SelectionOptions(const TNode &node);

// Whether writing the key changes how the meter answers (its slave address, baud rate or parity):
// the session ends for the new settings, and the value cannot be read back on the old ones.
bool ChangesCommunication(const QString &key);

// The name of the node's unit, empty for none.
QString UnitName(const TNode &node);

// The value with its decimal point placed by integer arithmetic, so nothing is rounded away; a
// whole number for decimals outside 1..9.
QString DecimalText(int32_t value, int decimals);

// Value 1 as the editors show it, without the unit: a number with the node's decimals (exact,
// from the integer), a selection's option, hexadecimal or binary digits.
QString Text(const TNode &node, int32_t raw);

// Value 1..4 of a node as shown, without the unit: a four-value node holds two pairs, the first
// with the node's first digits, the second with its second.
QString ValueText(const TNode &node, int value, int32_t raw);
// The unit name of value 1..4, empty for none.
QString ValueUnit(const TNode &node, int value);

// The order a four-value node's pairs keep, as its editor checks it: the second value not below the
// first, the fourth not below the third (but for the calibration points, whose second pair holds
// what was measured). Empty when kept, otherwise the editor's message. nodeText is the node's name
// as shown.
QString PairOrderRefusal(const QString &nodeText, const std::array<int64_t, 4> &values);

struct TParsed
{
    std::optional<int32_t> Raw; // the integer to write
    QString Refusal;            // why not, when Raw is empty
};

// The integer to write for a typed value 1..4: a number in the shown unit with at most the node's
// digits before and after the point ("." or ","), or with raw the meter's integer; a selection's
// option by its caption or position; 1 for a command. Limits are checked in both forms; a
// four-value node's second pair keeps its own digits and limits.
TParsed Parse(const TNode &node, const QString &text, bool raw, int value = 1);

} // namespace ParameterValue
