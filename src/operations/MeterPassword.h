#pragma once

#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class TAddressMap;
class TMyCommunication;

// An access level of the meter: the address-map key of its password register and the caption
// the password dialog shows for it (also its default text in the dictionary).
struct TPasswordLevel
{
    QString Key;
    QString Caption;
};

// The meter's access levels, as the password dialog and the service window's tabs number them.
enum TAccessLevel : int
{
    alUser = 1,
    alService = 2,
    alFactory = 3,
    alAuthorize = 4
};

// Levels alUser .. alAuthorize at indexes 0..3.
const std::array<TPasswordLevel, 4> &PasswordLevels();

// The protocol addresses of the password registers the address map names: the link never shows what
// goes to or comes from them.
QSet<int> PasswordAddresses(const TAddressMap &map, uint8_t protocol);

// The typed password as the register protocols send it: a decimal integer, anything else 0.
int32_t PasswordNumber(const QString &text);

// The retry loop a password's requests run in (the window's Abort/Retry loop, or a console
// program's own); false when the access was given up.
using TRetryLoop = std::function<bool(const std::function<bool()> &)>;

// Hands a typed password to the meter with the register protocols: the number is written into
// the password register at the 0-based address and read back, each in retry. True when the
// meter answers 1, false for any other answer or a read-back given up; nullopt when the write was
// given up.
// The journal names the access level by level.
std::optional<bool> SubmitPassword(TMyCommunication &link, int address, const QString &typed,
                                   const TRetryLoop &retry, const QString &level);

enum class TLoginResult
{
    Accepted,
    Refused,
    NoAnswer, // the meter could not be asked
};

// Opens an access level (alUser .. alAuthorize). With the register protocols the meter checks the
// number (a read-back given up is no answer, not a refusal); with the proprietary protocol it keeps the
// password itself, which is read, compared as text (so a leading zero does not match) and forgotten. Raises
// "Invalid address" when the map lacks the level's key.
TLoginResult LogIn(TMyCommunication &link, const TAddressMap &map, uint8_t protocol, int level,
                   const QString &typed, const TRetryLoop &retry);

// Closes every access level the address map knows, each with one write of 0, so the meter is
// locked again; with stopAtFailure the first failed write ends it. False when a write failed.
bool LogOut(TMyCommunication &link, const TAddressMap &map, uint8_t protocol, bool stopAtFailure);

// LogOut on the way out of a window or command, whatever ended it: while it fails (a lost link) the
// Abort/Retry box says so, Retry tries again once the line is back. False when the levels were left
// open.
bool CloseLevels(TMyCommunication &link, const TAddressMap &map, uint8_t protocol, bool stopAtFailure);
