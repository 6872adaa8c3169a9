/*
 * Runs the console commands that identify a meter, list its parameters, read some of them or
 * change one, over a session the caller passes in. parameterOf resolves a typed key into a node
 * and a value number from 1 to 4, and addressOf turns that pair into the address used on the link.
 * A failure that ends a command travels as EFlowctl with its exit status, while a result worth
 * showing despite a failure goes back inside the TReport. Get resolves its whole key list before
 * reading. Set checks the value, then requires the access level, and writes last.
 */
#include "ParameterCommands.h"

#include "MeterSession.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/NodeClass.h"
#include "model/ValueEncodings.h"
#include "operations/AbortRetry.h"
#include "operations/BackupFile.h"
#include "operations/MeterChanges.h"
#include "operations/MeterPassword.h"
#include "operations/ParameterValue.h"

#include <QJsonArray>
#include <algorithm>
#include <array>
#include <optional>

namespace {

// Identify indexes this with the session's protocol value, so the order has to follow the protocol
// enumeration, with a name for each value that can reach it.
const QString ProtocolNames[] = {QStringLiteral("lunor-serial"), QStringLiteral("modbus-rtu"),
                                 QStringLiteral("modbus-tcp"), QStringLiteral("demo")};

// Matches by prefix and regardless of case, so PASSWORD2 and password2 are both caught. Get needs
// it beside the node's access, because a key known only to the address map has no node to ask.
bool isPasswordKey(const QString &key)
{
    return key.startsWith(QStringLiteral("PASSWORD"), Qt::CaseInsensitive);
}

// A value of the structure: a node, and which of a four-value node's values.
struct TParameter
{
    // Borrowed from the session's nodes, so a TParameter must not outlive them. Key() needs it
    // set, and parameterOf returns no parameter without it.
    const TNode *Node = nullptr;
    // Counts from 1 while the key list counts from 0, hence the subtraction in Key().
    int Value = 1;
    QString Key() const { return Node->Keys().at(Value - 1); }
};

// The upper bound for value numbers: it limits which entries of Keys() are looked at, so for kinds
// other than nk4Win just the first key counts.
int valueCount(const TNode &node)
{
    return node.Kind == nk4Win ? 4 : 1;
}

// The parameter of a key: the same key first, else one that differs only in case.
std::optional<TParameter> parameterOf(const TNodes &nodes, const QString &key)
{
    if (const TNode *node = nodes.FindByKey1(key))
        return TParameter{node, 1};
    // The looser round starts only after the exact one has gone through all nodes and values, so
    // an exact match late in the structure still beats a match by letter case early in it. Values
    // with an empty key are passed over in both rounds.
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const auto &node : nodes) {
            const QStringList keys = node->Keys();
            for (int value = 1; value <= valueCount(*node); ++value) {
                if (!keys.at(value - 1).isEmpty() && keys.at(value - 1).compare(key, sensitivity) == 0)
                    return TParameter{node.get(), value};
            }
        }
    }
    return std::nullopt;
}

// The value counts only if ReadWithRetry reports success, and the key serves the message alone.
// The throw ends the whole command, so Get returns no partial list when one of its reads fails.
int32_t readValue(TMeterSession &session, int address, const QString &key)
{
    int32_t value = 0;
    if (!ReadWithRetry([&] { return session.Link().ReadInteger(address, value); }))
        throw EFlowctl(ecNoAnswer, QStringLiteral("Reading error: %1").arg(key));
    return value;
}

// The access level of the nearest password folder above a node, as the service window asks for it
// on the way to the node; 0 for a node outside every password folder.
int passwordLevel(const TNodes &nodes, const TNode &node)
{
    int parentId = node.ParentId;
    // A structure whose parents run in a circle must not hang: at most every node is visited once.
    for (int steps = 0; parentId != 0 && steps < nodes.Count(); ++steps) {
        const auto parent = std::find_if(nodes.begin(), nodes.end(), [parentId](const auto &candidate) {
            return candidate->Id == parentId;
        });
        // A parent id that no node has ends the climb just as the top of the tree does, with level
        // 0.
        if (parent == nodes.end())
            break;
        // A password folder whose key is not in PasswordLevels() does not end the climb; the
        // search goes on above it. The level is the position in that list counted from 1, so a
        // match at index 2 gives level 3, and 0 stays free to mean no level.
        if ((*parent)->Kind == nkPasw) {
            const auto &levels = PasswordLevels();
            for (size_t i = 0; i < levels.size(); ++i) {
                if ((*parent)->Key1.compare(levels[i].Key, Qt::CaseInsensitive) == 0)
                    return int(i) + 1;
            }
        }
        parentId = (*parent)->ParentId;
    }
    return 0;
}

// A node kind without a case of its own is listed as display, so a new kind needs a case here to
// be told apart.
QString kindName(const TNode &node)
{
    switch (node.Kind) {
    case nkEdit:
        return QStringLiteral("number");
    case nk4Win:
        return QStringLiteral("four values");
    case nkISel:
        return QStringLiteral("selection");
    case nkBool:
        return QStringLiteral("command");
    case nkPasw:
        return QStringLiteral("password");
    case nkIHex:
        return QStringLiteral("hexadecimal");
    case nkIBin:
        return QStringLiteral("binary");
    case nkIHDT:
        return QStringLiteral("date and time");
    case nkCalW:
        return QStringLiteral("calibration");
    default:
        return QStringLiteral("display");
    }
}

// There is no default label, so a compiler that warns about unhandled enumerators can point out a
// new access value. Until it gets a case it prints as read-only.
QString accessName(ParameterValue::TAccess access)
{
    switch (access) {
    case ParameterValue::TAccess::ReadWrite:
        return QStringLiteral("read-write");
    case ParameterValue::TAccess::Command:
        return QStringLiteral("command");
    case ParameterValue::TAccess::Secret:
        return QStringLiteral("password");
    case ParameterValue::TAccess::Folder:
        return QStringLiteral("folder");
    case ParameterValue::TAccess::ReadOnly:
        break;
    }
    return QStringLiteral("read-only");
}

// Turns an EToolError from the address lookup into EFlowctl, so the command ends with ecFailure
// and a message. The message names the node's first key, also when value 2, 3 or 4 was asked for.
int addressOf(TMeterSession &session, const TNode &node, int value)
{
    try {
        return session.Meter().ParameterAddress(node, value);
    } catch (const EToolError &error) {
        throw EFlowctl(ecFailure, QStringLiteral("%1: %2").arg(node.Key1, error.Message()));
    }
}

} // namespace

namespace ParameterCommands {

TReport Identify(TMeterSession &session)
{
    TReport report;
    const BackupFile::THeader &id = session.Identification();
    report.Add(QStringLiteral("tool"), ToolName(session.Tool()),
               QStringLiteral("Tool:          %1").arg(ToolName(session.Tool())));
    report.Add(QStringLiteral("protocol"), ProtocolNames[session.Protocol()],
               QStringLiteral("Protocol:      %1").arg(ProtocolNames[session.Protocol()]));
    report.Add(QStringLiteral("firmware"), session.Firmware(),
               QStringLiteral("Firmware:      %1 (%2)").arg(id.Firmware.trimmed()).arg(session.Firmware()));
    // Goes into the JSON object alone, because the printed firmware line above already holds both
    // forms.
    report.Json.insert(QStringLiteral("firmwareText"), id.Firmware.trimmed());
    report.Add(QStringLiteral("serialNumber"), id.SerialNumber,
               QStringLiteral("Serial number: %1").arg(id.SerialNumber));
    report.Add(QStringLiteral("software"), id.Software, QStringLiteral("Software:      %1").arg(id.Software));
    return report;
}

// Works in two passes: the first turns each key into a TWanted with its address or throws, the
// second reads them in the order given. A key given twice is read and listed twice.
TReport Get(TMeterSession &session, const QStringList &keys)
{
    if (keys.isEmpty())
        throw EFlowctl(ecUsage, QStringLiteral("get needs at least one KEY"));
    const TNodes &nodes = session.Nodes();
    const bool raw = session.Options().Raw;
    // Every key first, so a typing error costs no traffic.
    struct TWanted
    {
        QString Key;
        std::optional<TParameter> Parameter;
        int Address = 0;
    };
    QList<TWanted> wanted;
    for (const QString &key : keys) {
        const std::optional<TParameter> parameter = parameterOf(nodes, key);
        const TNode *node = parameter ? parameter->Node : nullptr;
        // Both tests are needed: the prefix catches password keys that exist only in the address
        // map, and the node's access catches a password parameter under another name.
        if (isPasswordKey(key) ||
            (node && ParameterValue::AccessOf(*node) == ParameterValue::TAccess::Secret))
            throw EFlowctl(ecUsage, QStringLiteral("%1 is a password, which is never read out").arg(key));
        if (node && ParameterValue::AccessOf(*node) == ParameterValue::TAccess::Folder)
            throw EFlowctl(ecUsage, QStringLiteral("%1 is a folder, not a value").arg(key));
        if (parameter) {
            // Stores the structure's own spelling of the key, so the output shows that and not
            // what was typed.
            wanted << TWanted{parameter->Key(), parameter, addressOf(session, *node, parameter->Value)};
            continue;
        }
        // A key of the address map that no parameter of the structure has: its raw value.
        if (!session.Map().Lines().contains(key, Qt::CaseInsensitive))
            throw EFlowctl(ecUsage, QStringLiteral("unknown key %1").arg(key));
        // With no node there is no name or unit, and no text either unless the address is the
        // serial number's. The address depends on the protocol in use.
        wanted << TWanted{key.toUpper(), std::nullopt, session.Map().GetAddress(session.Protocol(), key)};
    }

    TReport report;
    QJsonArray values;
    for (const TWanted &item : std::as_const(wanted)) {
        const int32_t value = readValue(session, item.Address, item.Key);
        QJsonObject entry{{QStringLiteral("key"), item.Key}, {QStringLiteral("raw"), value}};
        QString text;
        QString unit;
        // The serial number reads as identify and the window's head show it.
        if (item.Address == session.Meter().SerialNumberAddress)
            text = SerialNumberText(value, session.Meter().SerialDigits);
        else if (item.Parameter)
            text = ParameterValue::ValueText(*item.Parameter->Node, item.Parameter->Value, value);
        if (item.Parameter) {
            unit = ParameterValue::ValueUnit(*item.Parameter->Node, item.Parameter->Value);
            entry.insert(QStringLiteral("name"), item.Parameter->Node->GetDisplayText());
        }
        if (!text.isEmpty())
            entry.insert(QStringLiteral("value"), text);
        if (!unit.isEmpty())
            entry.insert(QStringLiteral("unit"), unit);
        values << entry;
        // The raw option changes just the printed line; the JSON entry carries the number, and the
        // text if there is one, either way. Without the option, a text of 12.50 with the unit m3
        // prints as "KEY = 12.50 m3", and a value with no text falls back to its number.
        report.Lines << (raw || text.isEmpty()
                             ? QStringLiteral("%1 = %2").arg(item.Key).arg(value)
                             : QStringLiteral("%1 = %2%3")
                                   .arg(item.Key, text,
                                        unit.isEmpty() ? QString() : QLatin1Char(' ') + unit));
    }
    report.Json.insert(QStringLiteral("values"), values);
    return report;
}

// Checks run from cheap to costly: the key and the value first, then the order of the pairs, which
// needs reads from the meter, then the access level. A refusal at one of these steps comes before
// the write.
TReport Set(TMeterSession &session, const QString &key, const QString &value)
{
    const std::optional<TParameter> parameter = parameterOf(session.Nodes(), key);
    // A key that only the address map knows can be read by Get but not written here, because Parse
    // takes its rules from a node.
    if (!parameter)
        throw EFlowctl(
            ecUsage,
            session.Map().Lines().contains(key, Qt::CaseInsensitive)
                ? QStringLiteral("%1 has no parameter in the structure: its limits are unknown").arg(key)
                : QStringLiteral("unknown key %1").arg(key));
    if (isPasswordKey(key))
        throw EFlowctl(ecUsage,
                       QStringLiteral("%1 is a password: open its level with --level instead").arg(key));
    const TNode &node = *parameter->Node;
    const QString name = parameter->Key();
    const ParameterValue::TParsed parsed =
        ParameterValue::Parse(node, value, session.Options().Raw, parameter->Value);
    // Parse leaves Raw empty when it refuses and gives the reason in Refusal. Past this test Raw
    // is dereferenced without another check.
    if (!parsed.Raw)
        throw EFlowctl(ecUsage, QStringLiteral("%1 = %2 refused: %3").arg(name, value, parsed.Refusal));
    const int address = addressOf(session, node, parameter->Value);
    if (node.Kind == nk4Win) {
        // The pairs keep their order, as in the window's editor: the other three values as the meter
        // holds them, with this one changed.
        std::array<int64_t, 4> values{};
        // For a change to value 3, values 1, 2 and 4 are read from the meter and values[2] takes
        // the parsed number, so the check below sees the set as it would stand after the write. A
        // failed read throws before anything is written.
        for (int other = 1; other <= 4; ++other)
            values[size_t(other - 1)] = other == parameter->Value
                                            ? *parsed.Raw
                                            : readValue(session, addressOf(session, node, other), name);
        if (const QString order = ParameterValue::PairOrderRefusal(node.GetDisplayText(), values);
            !order.isEmpty())
            throw EFlowctl(ecUsage, QStringLiteral("%1 = %2 refused: %3").arg(name, value, order));
    }
    // Comes after the value checks, so a refused value ends the command before a level is
    // required. Level 0 requires none.
    if (const int level = passwordLevel(session.Nodes(), node); level > 0)
        session.RequireLevel(level);

    const TMeterFacts &facts = session.Link().Facts;
    const bool lunor = session.Tool() == TToolKind::Lunor;
    const bool command = ParameterValue::AccessOf(node) == ParameterValue::TAccess::Command;
    // Recognised by key or, for Lunor, also by address. Such a write can change how the meter has
    // to be spoken to, so a read with the present settings could fail although the write
    // succeeded.
    const bool communication =
        ParameterValue::ChangesCommunication(name) ||
        (lunor && std::find(facts.CommunicationAddresses.begin(), facts.CommunicationAddresses.end(),
                            address) != facts.CommunicationAddresses.end());
    // Lunor takes its unit number at one address and shows it at another.
    const bool unitNumber = lunor && address == facts.UnitNumberWriteAddress;
    // The three excluded cases pass an empty TRetryLoop, which stands for no read-back, and each
    // returns below before write.ReadBack is looked at. This condition and those returns have to
    // change together.
    const bool readsBack = !command && !communication && !unitNumber;
    const MeterChanges::TWrite write = MeterChanges::WriteInteger(
        session.Link(), MeterChanges::NodeTarget(node, parameter->Value), address, *parsed.Raw,
        WriteWithRetry, std::nullopt, readsBack ? TRetryLoop(ReadWithRetry) : TRetryLoop());
    if (!write.Written)
        throw EFlowctl(ecNoAnswer, QStringLiteral("Write error: %1 was not written").arg(name));
    TReport report;
    // Filled in before the cases part, so the reports of a command, a communication setting, a
    // unit number and an ordinary value all carry key, raw and value.
    report.Json.insert(QStringLiteral("key"), name);
    report.Json.insert(QStringLiteral("raw"), *parsed.Raw);
    const QString text = ParameterValue::ValueText(node, parameter->Value, *parsed.Raw);
    report.Json.insert(QStringLiteral("value"), text);
    if (command) {
        report.Add(QStringLiteral("executed"), true, QStringLiteral("%1: Executed").arg(name));
        return report;
    }
    if (communication) {
        report.Add(
            QStringLiteral("readBack"), false,
            QStringLiteral("%1 = %2 written; the meter now answers with its new communication settings")
                .arg(name, text));
        return report;
    }
    if (unitNumber) {
        report.Add(QStringLiteral("readBack"), false, QStringLiteral("%1 = %2 written").arg(name, text));
        return report;
    }
    // A read-back was asked for on this path, so an empty one means the write was done but its
    // result could not be confirmed.
    if (!write.ReadBack)
        throw EFlowctl(ecNoAnswer, QStringLiteral("Reading error: %1").arg(name));
    const int32_t held = *write.ReadBack;
    report.Json.insert(QStringLiteral("readBack"), true);
    // The mismatch is returned and not thrown, so the JSON keeps both numbers. If 500 was written
    // and the meter holds 400, raw is 500, held is 400 and the exit status is ecFailure.
    if (held != *parsed.Raw) {
        report.Json.insert(QStringLiteral("held"), held);
        report.Fail(ecFailure, QStringLiteral("%1: %2 was written, but the meter holds %3")
                                   .arg(name, text, ParameterValue::ValueText(node, parameter->Value, held)));
        return report;
    }
    report.Lines << QStringLiteral("%1 = %2 written and read back").arg(name, text);
    return report;
}

// Describes parameters from their nodes and reads no values. Folders and values without a key are
// left out, while a parameter with Secret access still appears, marked as password.
TReport Keys(TMeterSession &session)
{
    const TNodes &nodes = session.Nodes();
    TReport report;
    QJsonArray entries;
    for (const auto &node : nodes) {
        const ParameterValue::TAccess access = ParameterValue::AccessOf(*node);
        if (access == ParameterValue::TAccess::Folder)
            continue;
        const int level = passwordLevel(nodes, *node);
        const QStringList keys = node->Keys();
        for (int value = 1; value <= valueCount(*node); ++value) {
            if (keys.at(value - 1).isEmpty())
                continue;
            // Values 1 and 2 of a four-value node share the first set of limits and digits, values
            // 3 and 4 the second. Other kinds have one value and use the first set.
            const bool first = node->Kind != nk4Win || value <= 2;
            QJsonObject entry{
                {QStringLiteral("key"), keys.at(value - 1)},
                {QStringLiteral("name"), node->GetDisplayText()},
                {QStringLiteral("kind"), kindName(*node)},
                {QStringLiteral("access"), accessName(access)},
                {QStringLiteral("level"), level > 0 ? QJsonValue(AccessLevelName(level)) : QJsonValue()}};
            QString shape;
            if (node->Kind == nkISel) {
                const QStringList options = ParameterValue::SelectionOptions(*node);
                entry.insert(QStringLiteral("options"), QJsonArray::fromStringList(options));
                shape = options.join(QStringLiteral(" | "));
            } else if (access == ParameterValue::TAccess::ReadWrite) {
                const double min = first ? node->Min1 : node->Min2;
                const double max = first ? node->Max1 : node->Max2;
                const int digits = first ? node->IntDigits1 : node->IntDigits2;
                const int decimals = first ? node->Decimals1 : node->Decimals2;
                entry.insert(QStringLiteral("min"), min);
                entry.insert(QStringLiteral("max"), max);
                entry.insert(QStringLiteral("intDigits"), digits);
                entry.insert(QStringLiteral("decimals"), decimals);
                // Fifteen significant digits keep large limits out of exponent form: 1000000
                // prints as 1000000, where the default precision of six would give 1e+06.
                shape = QStringLiteral("%1 .. %2, %3.%4 digits")
                            .arg(min, 0, 'g', 15)
                            .arg(max, 0, 'g', 15)
                            .arg(digits)
                            .arg(decimals);
            }
            const QString unit = ParameterValue::ValueUnit(*node, value);
            if (!unit.isEmpty())
                entry.insert(QStringLiteral("unit"), unit);
            entries << entry;
            // Seven columns separated by tabs. A dash fills an empty level, unit or shape, so the
            // columns keep their places. One arg call inserts all the strings together, so a
            // percent sign in a name or unit is not taken for a marker.
            report.Lines << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7")
                                .arg(keys.at(value - 1), node->GetDisplayText(), kindName(*node),
                                     accessName(access),
                                     level > 0 ? AccessLevelName(level) : QStringLiteral("-"),
                                     unit.isEmpty() ? QStringLiteral("-") : unit,
                                     shape.isEmpty() ? QStringLiteral("-") : shape);
        }
    }
    report.Json.insert(QStringLiteral("keys"), entries);
    return report;
}

} // namespace ParameterCommands
