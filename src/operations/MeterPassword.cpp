/*
 * Opens and closes the meter's access levels through the password registers named in the address
 * map. The list of levels is shared by all of it: its order turns a level number into a key, and
 * its keys are looked up in the map. Logging in ends in a journal record on the register
 * protocols, while the proprietary protocol compares the password here and writes nothing to the
 * meter. CloseLevels wraps LogOut in the Abort/Retry box.
 */
#include "MeterPassword.h"

#include "AbortRetry.h"
#include "MeterChanges.h"
#include "link/MyCommunicationClass.h"
#include "model/AddressMap.h"

// The order is fixed by TAccessLevel: LogIn takes index level - 1, so alService (2) finds
// PASSWORD_SERVICE at index 1.
const std::array<TPasswordLevel, 4> &PasswordLevels()
{
    static const std::array<TPasswordLevel, 4> levels = {{
        {QStringLiteral("PASSWORD_USER"), QStringLiteral("Password (user)")},
        {QStringLiteral("PASSWORD_SERVICE"), QStringLiteral("Password (Service)")},
        {QStringLiteral("PASSWORD_FACTORY"), QStringLiteral("Password (Factory)")},
        {QStringLiteral("PASSWORD_AUTHORIZE"), QStringLiteral("Password (Authorize)")},
    }};
    return levels;
}

QSet<int> PasswordAddresses(const TAddressMap &map, uint8_t protocol)
{
    QSet<int> addresses;
    for (const TPasswordLevel &level : PasswordLevels()) {
        // A map need not name every level; GetAddress raises for a key it lacks, so such levels
        // are skipped first.
        if (!map.Lines().contains(level.Key, Qt::CaseInsensitive))
            continue;
        const int address = map.GetAddress(protocol, level.Key);
        // A 32-bit password spans two registers.
        addresses << address << address + 1;
    }
    return addresses;
}

int32_t PasswordNumber(const QString &text)
{
    bool ok = false;
    // "0012" gives 12, while "12a", an empty text or 3000000000 (beyond 32 bits) give 0, the
    // number LogOut writes to close a level.
    const int32_t number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

std::optional<bool> SubmitPassword(TMyCommunication &link, int address, const QString &typed,
                                   const TRetryLoop &retry, const QString &level)
{
    const int32_t number = PasswordNumber(typed);
    std::optional<bool> accepted;
    if (retry([&] { return link.WriteInteger(address, number); })) {
        int32_t answer = 0;
        accepted = retry([&] { return link.ReadInteger(address, answer); }) && answer == 1;
    }
    MeterChanges::RecordLogin(level, accepted);
    return accepted;
}

TLoginResult LogIn(TMyCommunication &link, const TAddressMap &map, uint8_t protocol, int level,
                   const QString &typed, const TRetryLoop &retry)
{
    // at() checks the range: level 0 becomes a huge index and throws std::out_of_range, as level 5
    // does.
    const int address = map.GetAddress(protocol, PasswordLevels().at(size_t(level - 1)).Key);
    if (protocol == pkLunorSerial) {
        int32_t stored = 0;
        if (!retry([&] { return link.ReadInteger(address, stored); }))
            return TLoginResult::NoAnswer;
        const bool accepted = QString::number(stored) == typed;
        stored = 0;
        return accepted ? TLoginResult::Accepted : TLoginResult::Refused;
    }
    const int32_t number = PasswordNumber(typed);
    int32_t answer = 0;
    std::optional<bool> accepted;
    // Unlike in SubmitPassword, accepted stays empty when either request is given up, so a lost
    // read-back ends as NoAnswer and is not recorded as a refusal.
    if (retry([&] { return link.WriteInteger(address, number); }) &&
        retry([&] { return link.ReadInteger(address, answer); }))
        accepted = answer == 1;
    MeterChanges::RecordLogin(PasswordLevels().at(size_t(level - 1)).Caption, accepted);
    return !accepted ? TLoginResult::NoAnswer : *accepted ? TLoginResult::Accepted : TLoginResult::Refused;
}

bool LogOut(TMyCommunication &link, const TAddressMap &map, uint8_t protocol, bool stopAtFailure)
{
    bool allWritten = true;
    for (const TPasswordLevel &level : PasswordLevels()) {
        if (!map.Lines().contains(level.Key, Qt::CaseInsensitive))
            continue;
        if (!link.WriteInteger(map.GetAddress(protocol, level.Key), 0)) {
            // Without stopAtFailure the loop goes on, so one failed write does not leave the later
            // levels open.
            allWritten = false;
            if (stopAtFailure)
                break;
        }
    }
    MeterChanges::RecordLogout(allWritten);
    return allWritten;
}

bool CloseLevels(TMyCommunication &link, const TAddressMap &map, uint8_t protocol, bool stopAtFailure)
{
    // Each retry runs LogOut from the first level again: levels already closed get another 0, and
    // each attempt makes its own journal record.
    return RunWithAbortRetry(
        QStringLiteral("LOGOUT_ERROR"),
        QStringLiteral("The meter's access levels could not be closed: it does not answer.\n"
                       "Retry closes them once the line is back; Abort leaves them open."),
        [&] { return LogOut(link, map, protocol, stopAtFailure); });
}
