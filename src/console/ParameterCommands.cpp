#include "ParameterCommands.h"

#include "MeterSession.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/NodeClass.h"
#include "operations/AbortRetry.h"
#include "operations/BackupFile.h"
#include "operations/MeterChanges.h"
#include "operations/MeterPassword.h"
#include "operations/ParameterValue.h"

#include <QJsonArray>
#include <algorithm>

namespace {

const QString ProtocolNames[] = {QStringLiteral("lunor-serial"), QStringLiteral("modbus-rtu"),
                                 QStringLiteral("modbus-tcp"), QStringLiteral("demo")};

bool isPasswordKey(const QString &key)
{
    return key.startsWith(QStringLiteral("PASSWORD"), Qt::CaseInsensitive);
}

// The node of a key: the same key first, else one that differs only in case.
const TNode *nodeOf(const TNodes &nodes, const QString &key)
{
    if (const TNode *node = nodes.FindByKey1(key))
        return node;
    for (const auto &node : nodes) {
        if (!node->Key1.isEmpty() && node->Key1.compare(key, Qt::CaseInsensitive) == 0)
            return node.get();
    }
    return nullptr;
}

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
        if (parent == nodes.end())
            break;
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
    report.Json.insert(QStringLiteral("firmwareText"), id.Firmware.trimmed());
    report.Add(QStringLiteral("serialNumber"), id.SerialNumber,
               QStringLiteral("Serial number: %1").arg(id.SerialNumber));
    report.Add(QStringLiteral("software"), id.Software, QStringLiteral("Software:      %1").arg(id.Software));
    return report;
}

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
        const TNode *Node = nullptr;
        int Address = 0; // for a key the address map has without a node
    };
    QList<TWanted> wanted;
    for (const QString &key : keys) {
        const TNode *node = nodeOf(nodes, key);
        if (isPasswordKey(key) ||
            (node && ParameterValue::AccessOf(*node) == ParameterValue::TAccess::Secret))
            throw EFlowctl(ecUsage, QStringLiteral("%1 is a password, which is never read out").arg(key));
        if (node && ParameterValue::AccessOf(*node) == ParameterValue::TAccess::Folder)
            throw EFlowctl(ecUsage, QStringLiteral("%1 is a folder, not a value").arg(key));
        if (node) {
            wanted << TWanted{node->Key1, node, 0};
            continue;
        }
        if (!session.Map().Lines().contains(key, Qt::CaseInsensitive))
            throw EFlowctl(ecUsage, QStringLiteral("unknown key %1").arg(key));
        wanted << TWanted{key.toUpper(), nullptr, session.Map().GetAddress(session.Protocol(), key)};
    }

    TReport report;
    QJsonArray values;
    for (const TWanted &item : std::as_const(wanted)) {
        QJsonObject entry{{QStringLiteral("key"), item.Key}};
        QString line;
        if (!item.Node) {
            const int32_t value = readValue(session, item.Address, item.Key);
            entry.insert(QStringLiteral("raw"), value);
            line = QStringLiteral("%1 = %2").arg(item.Key).arg(value);
        } else if (item.Node->Kind == nk4Win) {
            QJsonArray parts;
            QStringList texts;
            for (int part = 1; part <= 4; ++part) {
                const int32_t value = readValue(session, addressOf(session, *item.Node, part), item.Key);
                parts << value;
                texts << (raw ? QString::number(value) : ParameterValue::ValueText(*item.Node, part, value));
            }
            entry.insert(QStringLiteral("raw"), parts);
            entry.insert(QStringLiteral("value"), texts.join(QStringLiteral(" / ")));
            line = QStringLiteral("%1 = %2").arg(item.Key, texts.join(QStringLiteral(" / ")));
        } else {
            const int32_t value = readValue(session, addressOf(session, *item.Node, 1), item.Key);
            const QString text = ParameterValue::Text(*item.Node, value);
            const QString unit = ParameterValue::UnitName(*item.Node);
            entry.insert(QStringLiteral("raw"), value);
            entry.insert(QStringLiteral("value"), text);
            if (!unit.isEmpty())
                entry.insert(QStringLiteral("unit"), unit);
            entry.insert(QStringLiteral("name"), item.Node->GetDisplayText());
            line = raw ? QStringLiteral("%1 = %2").arg(item.Key).arg(value)
                       : QStringLiteral("%1 = %2%3")
                             .arg(item.Key, text, unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
        }
        values << entry;
        report.Lines << line;
    }
    report.Json.insert(QStringLiteral("values"), values);
    return report;
}

TReport Set(TMeterSession &session, const QString &key, const QString &value)
{
    const TNode *node = nodeOf(session.Nodes(), key);
    if (!node)
        throw EFlowctl(
            ecUsage,
            session.Map().Lines().contains(key, Qt::CaseInsensitive)
                ? QStringLiteral("%1 has no parameter in the structure: its limits are unknown").arg(key)
                : QStringLiteral("unknown key %1").arg(key));
    if (isPasswordKey(key))
        throw EFlowctl(ecUsage,
                       QStringLiteral("%1 is a password: open its level with --level instead").arg(key));
    const ParameterValue::TParsed parsed = ParameterValue::Parse(*node, value, session.Options().Raw);
    if (!parsed.Raw)
        throw EFlowctl(ecUsage, QStringLiteral("%1 = %2 refused: %3").arg(node->Key1, value, parsed.Refusal));
    const int address = addressOf(session, *node, 1);
    if (const int level = passwordLevel(session.Nodes(), *node); level > 0)
        session.RequireLevel(level);

    const TMeterFacts &facts = session.Link().Facts;
    const bool lunor = session.Tool() == TToolKind::Lunor;
    const bool command = ParameterValue::AccessOf(*node) == ParameterValue::TAccess::Command;
    const bool communication =
        ParameterValue::ChangesCommunication(node->Key1) ||
        (lunor && std::find(facts.CommunicationAddresses.begin(), facts.CommunicationAddresses.end(),
                            address) != facts.CommunicationAddresses.end());
    // Lunor takes its unit number at one address and shows it at another.
    const bool unitNumber = lunor && address == facts.UnitNumberWriteAddress;
    const bool readsBack = !command && !communication && !unitNumber;
    const MeterChanges::TWrite write = MeterChanges::WriteInteger(
        session.Link(), MeterChanges::NodeTarget(*node), address, *parsed.Raw, WriteWithRetry, std::nullopt,
        readsBack ? TRetryLoop(ReadWithRetry) : TRetryLoop());
    if (!write.Written)
        throw EFlowctl(ecNoAnswer, QStringLiteral("Write error: %1 was not written").arg(node->Key1));
    TReport report;
    report.Json.insert(QStringLiteral("key"), node->Key1);
    report.Json.insert(QStringLiteral("raw"), *parsed.Raw);
    const QString text = ParameterValue::Text(*node, *parsed.Raw);
    report.Json.insert(QStringLiteral("value"), text);
    if (command) {
        report.Add(QStringLiteral("executed"), true, QStringLiteral("%1: Executed").arg(node->Key1));
        return report;
    }
    if (communication) {
        report.Add(
            QStringLiteral("readBack"), false,
            QStringLiteral("%1 = %2 written; the meter now answers with its new communication settings")
                .arg(node->Key1, text));
        return report;
    }
    if (unitNumber) {
        report.Add(QStringLiteral("readBack"), false,
                   QStringLiteral("%1 = %2 written").arg(node->Key1, text));
        return report;
    }
    if (!write.ReadBack)
        throw EFlowctl(ecNoAnswer, QStringLiteral("Reading error: %1").arg(node->Key1));
    const int32_t held = *write.ReadBack;
    report.Json.insert(QStringLiteral("readBack"), true);
    if (held != *parsed.Raw) {
        report.Json.insert(QStringLiteral("held"), held);
        report.Fail(ecFailure, QStringLiteral("%1: %2 was written, but the meter holds %3")
                                   .arg(node->Key1, text, ParameterValue::Text(*node, held)));
        return report;
    }
    report.Lines << QStringLiteral("%1 = %2 written and read back").arg(node->Key1, text);
    return report;
}

} // namespace ParameterCommands
