#pragma once

#include "MeterPassword.h"
#include "ServiceJournal.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class TMyCommunication;
class TNode;
class TNodes;
struct TMeterIdentity;

// The one way a change reaches a meter. A write reads the value the meter holds first (unless the
// caller read it already), writes, reads back where asked, and puts the change into the journal
// of the session, whatever came of it; changes a protocol command makes (the clock fields, a
// firmware image, a restart) are recorded here as they are made. Password values never go in:
// an access level opened or closed is recorded as such.
namespace MeterChanges {

// What a value is for the journal: its key and name, and how a raw value is shown (with its unit).
struct TTarget
{
    QString Key;
    QString Name;
    std::function<QString(int32_t)> Show;
    // A command (restart, clear memory): there is no value before it to read.
    bool Command = false;
    // A secret (a PIN, a modem password): its values never go into the journal, only that it changed.
    bool Secret = false;
};

// The target of value 1..4 of a parameter node: its key, its name in the current language, and the
// value as the editors show it with its unit.
TTarget NodeTarget(const TNode &node, int value = 1);
// The targets of registers (numbered from 1) of the meter's structure, as a backup lists them; a
// register no node holds is named by its number.
QList<TTarget> RegisterTargets(const TNodes &nodes, const TMeterIdentity &meter, const QList<int> &registers);

struct TWrite
{
    bool Written = false;
    // What the read-back gave; none when there was none or it was given up.
    std::optional<int32_t> ReadBack;
    TChangeOutcome Outcome = TChangeOutcome::Failed;
};

// Writes value at the 0-based address in retry (the window's Abort/Retry loop or a console's);
// before: the value the meter held, where the caller knows it (else it is read once, unretried).
// With readBack, the value is read again in that loop and compared.
TWrite WriteInteger(TMyCommunication &link, const TTarget &target, int address, int32_t value,
                    const TRetryLoop &retry, std::optional<int32_t> before = std::nullopt,
                    const TRetryLoop &readBack = {});
// The same where the requests are the caller's own (an editor's dialect): read gives the value the
// meter holds, write sends value.
TWrite Write(const TTarget &target, int32_t value, std::optional<int32_t> before,
             const std::function<bool(int32_t &)> &read, const std::function<bool()> &write,
             const TRetryLoop &retry, const TRetryLoop &readBack = {});
// The same for a text of byteLength bytes.
TWrite WriteText(TMyCommunication &link, const TTarget &target, int address, const QString &text,
                 int byteLength, const TRetryLoop &retry);

// A change made otherwise, as it went.
void Record(const TChange &change);

// A password handed to the meter for the access level named (its value never goes in): accepted,
// refused, or nullopt when the meter could not be asked.
void RecordLogin(const QString &level, std::optional<bool> accepted);
// The access levels closed again (every password register written 0), or not all of them.
void RecordLogout(bool closed);

} // namespace MeterChanges
