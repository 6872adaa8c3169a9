/*
 * Carries out writes to the meter and appends their outcome to the current service journal, with
 * the old and new value. A TTarget, built from a node or looked up by register number, supplies
 * the key, the name and the way a value is shown. Write and WriteText take the old value before
 * writing, run the write through the caller's retry loop and derive the outcome from it. Logins
 * and logouts go to the same journal as entries with the key LEVEL.
 */
#include "MeterChanges.h"

#include "MeterIdentity.h"
#include "ParameterValue.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/NodeClass.h"

#include <QHash>

namespace {

// Without a current journal the change is dropped silently, and the write itself goes on as usual.
void record(const TChange &change)
{
    if (TServiceJournal *journal = TServiceJournal::Current())
        journal->Append(change);
}

// A secret target yields neither the number nor its text, so old, new and read-back values all
// appear as "****". Without a Show function the plain number is used.
TJournalValue integerValue(const MeterChanges::TTarget &target, int32_t raw)
{
    if (target.Secret)
        return {QVariant(), QStringLiteral("****")};
    return {qint64(raw), target.Show ? target.Show(raw) : QString::number(raw)};
}

TJournalValue textValue(const MeterChanges::TTarget &target, const QString &text)
{
    if (target.Secret)
        return {QVariant(), QStringLiteral("****")};
    return {text, text};
}

} // namespace

namespace MeterChanges {

// value counts from 1, while the key list counts from 0.
TTarget NodeTarget(const TNode &node, int value)
{
    TTarget target;
    target.Key = node.Keys().value(value - 1);
    // Korvel and Varnex structures address most parameters by register alone.
    if (target.Key.isEmpty())
        target.Key = QStringLiteral("R%1").arg(node.RegisterAddress(value) + 1);
    target.Name = node.GetDisplayText();
    if (value > 1)
        target.Name += QStringLiteral(" (%1)").arg(value);
    target.Command = ParameterValue::AccessOf(node) == ParameterValue::TAccess::Command;
    // The function holds its own copy of the node, not a reference to the argument.
    target.Show = [node, value](int32_t raw) {
        const QString unit = ParameterValue::ValueUnit(node, value);
        const QString text = ParameterValue::ValueText(node, value, raw);
        return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
    };
    return target;
}

// Maps the nodes by register number first, then answers in the order of registers, one target for
// each entry, duplicates included. If two values share a register, the later one replaces the
// earlier. A register without a node gets only a key such as "R17".
QList<TTarget> RegisterTargets(const TNodes &nodes, const TMeterIdentity &meter, const QList<int> &registers)
{
    QHash<int, TTarget> byRegister;
    for (const auto &node : nodes) {
        if (node->IsFolder())
            continue;
        for (int value = 1; value <= (node->Kind == nk4Win ? 4 : 1); ++value) {
            // The try block sits inside the value loop, so one missing address skips that value
            // and not the rest of the node.
            try {
                byRegister.insert(meter.ParameterAddress(*node, value) + 1, NodeTarget(*node, value));
            } catch (const EToolError &) {
                // A key the address map lacks holds no register of a backup either.
            }
        }
    }
    QList<TTarget> targets;
    for (const int registerNumber : registers)
        targets << byRegister.value(registerNumber,
                                    TTarget{QStringLiteral("R%1").arg(registerNumber), {}, {}});
    return targets;
}

TWrite Write(const TTarget &target, int32_t value, std::optional<int32_t> before,
             const std::function<bool(int32_t &)> &read, const std::function<bool()> &write,
             const TRetryLoop &retry, const TRetryLoop &readBack)
{
    TChange change;
    change.Key = target.Key;
    change.Name = target.Name;
    change.New = integerValue(target, value);
    // The old value must be fetched before the write replaces it. Commands are not read, and a
    // failed read leaves the old value empty without stopping the write.
    if (!before && !target.Command) {
        int32_t held = 0;
        if (read(held))
            before = held;
    }
    if (before)
        change.Old = integerValue(target, *before);
    TWrite result;
    try {
        result.Written = retry(write);
    } catch (const std::exception &error) {
        // The attempt is journalled before the exception goes on to the caller, who would
        // otherwise leave no entry.
        change.Message = QString::fromUtf8(error.what());
        record(change);
        throw;
    }
    if (!result.Written) {
        change.Message = QStringLiteral("no answer");
        result.Outcome = TChangeOutcome::Failed;
    } else if (readBack) {
        int32_t back = 0;
        if (readBack([&] { return read(back); }))
            result.ReadBack = back;
        // An empty ReadBack compares unequal to any value, so only a matching answer counts as
        // ReadBack. Writing 50 and reading 40 gives Written with the message "read back as 40".
        result.Outcome = result.ReadBack == value ? TChangeOutcome::ReadBack : TChangeOutcome::Written;
        if (!result.ReadBack)
            change.Message = QStringLiteral("not read back");
        else if (back != value)
            change.Message = QStringLiteral("read back as %1").arg(integerValue(target, back).Text);
    } else {
        // With no readBack loop the meter's acceptance is all that is known.
        result.Outcome = TChangeOutcome::Written;
    }
    change.Outcome = result.Outcome;
    record(change);
    return result;
}

// Reading and writing use the same address, so the old and read-back values belong to the register
// written.
TWrite WriteInteger(TMyCommunication &link, const TTarget &target, int address, int32_t value,
                    const TRetryLoop &retry, std::optional<int32_t> before, const TRetryLoop &readBack)
{
    return Write(
        target, value, before, [&](int32_t &held) { return link.ReadInteger(address, held); },
        [&] { return link.WriteInteger(address, value); }, retry, readBack);
}

// The old text is read once, outside the retry loop, and stays empty if that fails. The new text
// is not read back, so Written is the best outcome.
TWrite WriteText(TMyCommunication &link, const TTarget &target, int address, const QString &text,
                 int byteLength, const TRetryLoop &retry)
{
    TChange change;
    change.Key = target.Key;
    change.Name = target.Name;
    change.New = textValue(target, text);
    QString held;
    if (link.ReadText(address, held, byteLength))
        change.Old = textValue(target, held);
    TWrite write;
    try {
        write.Written = retry([&] { return link.WriteText(address, text, byteLength); });
    } catch (const std::exception &error) {
        change.Message = QString::fromUtf8(error.what());
        record(change);
        throw;
    }
    write.Outcome = write.Written ? TChangeOutcome::Written : TChangeOutcome::Failed;
    if (!write.Written)
        change.Message = QStringLiteral("no answer");
    change.Outcome = write.Outcome;
    record(change);
    return write;
}

void Record(const TChange &change)
{
    record(change);
}

void RecordLogin(const QString &level, std::optional<bool> accepted)
{
    TChange change;
    change.Key = QStringLiteral("LEVEL");
    change.Name = level;
    change.New.Text = QStringLiteral("opened");
    // accepted has three states: empty means no answer, true accepted, false refused. The empty
    // case must be tested first, because dereferencing an empty optional is undefined.
    change.Outcome = !accepted   ? TChangeOutcome::Failed
                     : *accepted ? TChangeOutcome::ReadBack
                                 : TChangeOutcome::Refused;
    if (!accepted)
        change.Message = QStringLiteral("no answer");
    else if (!*accepted)
        change.Message = QStringLiteral("password refused");
    record(change);
}

// A single entry covers all levels; closed is false as soon as one of them stayed open.
void RecordLogout(bool closed)
{
    TChange change;
    change.Key = QStringLiteral("LEVEL");
    change.Name = QStringLiteral("Access levels");
    change.New.Text = QStringLiteral("closed");
    change.Outcome = closed ? TChangeOutcome::Written : TChangeOutcome::Failed;
    if (!closed)
        change.Message = QStringLiteral("not every level could be closed");
    record(change);
}

} // namespace MeterChanges
