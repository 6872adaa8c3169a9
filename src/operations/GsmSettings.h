#pragma once

#include "Progress.h"

#include <QString>
#include <array>
#include <cstdint>

class TAddressMap;
class TMyCommunication;

// The Varnex meter's GSM modem: the GPRS data connection, the phone numbers of its text messages
// and the events it reports. The registers are named by keys of the address map; every device step
// runs in the Abort/Retry loop with the plain texts "Reading error" and "Write error". Each
// operation returns false when the user aborts, and raises EToolError "Invalid address" before
// any traffic when the address map lacks one of its keys.

// The meter an operation talks to.
struct TModemAccess
{
    TMyCommunication &Link;
    const TAddressMap &AddressMap;
    uint8_t Protocol = 0;
};

// Text fields of the GPRS settings, in bytes (one character per byte).
inline constexpr int GprsGatewayBytes = 64;
inline constexpr int GprsUserBytes = 12;
inline constexpr int GprsPasswordBytes = 12;

struct TGprsSettings
{
    QString Gateway;
    QString User;
    QString Password;
    int32_t Port = 0;
    int32_t Pin = 0;
    bool operator==(const TGprsSettings &) const = default;
};

struct TGprsState
{
    TGprsSettings Settings;
    uint32_t RemoteIp = 0;
    bool ModemPresent = false;
};

// Gauge 15, 30, 45, 60, 75 after the five settings, 90 after the remote IP, 100 after the modem flag.
bool ReadGprsSettings(const TModemAccess &meter, TGprsState &state, const TProgress &progress = {});
// Gauge 15, 30, 45, 60 after gateway, user, password and port, 100 after the PIN.
bool WriteGprsSettings(const TModemAccess &meter, const TGprsSettings &settings, const TProgress &progress = {});

// "a.b.c.d", the most significant byte first.
QString FormatIpAddress(uint32_t address);

// A phone number in two registers: Low holds its last eight digits, High the digits before them.
struct TGsmPhone
{
    int32_t High = 0;
    int32_t Low = 0;
    bool operator==(const TGsmPhone &) const = default;
};
inline constexpr int GsmPhoneCount = 3;
using TGsmPhones = std::array<TGsmPhone, GsmPhoneCount>;
// The longest number the edits take; its High part (eight digits at most) fits its register.
inline constexpr int GsmPhoneMaxDigits = 16;

// The number's text: Low alone while High <= 0, else High followed by Low in eight digits.
QString FormatPhone(int32_t high, int32_t low);
// Splits a typed number into its registers. Refuses anything the meter would give back as another
// text: an empty text, a character that is not a digit (signs and blanks included), more than
// GsmPhoneMaxDigits digits and a leading zero (the registers keep numbers, not digits); the lone
// "0" is taken. The outputs change only on success.
bool SplitPhone(const QString &text, int32_t &high, int32_t &low);

// Gauge 10, 20 after High and Low of phone 1, 30 once it is complete; 40, 50, 60 for phone 2;
// 70, 80 for phone 3 and 100 at the end.
bool ReadGsmPhones(const TModemAccess &meter, TGsmPhones &phones, const TProgress &progress = {});
// Gauge 10 before phone 1 (checked by the caller), 20 and 30 after its High and Low; 40, 50, 60
// for phone 2; 70, 80 for phone 3 and 100 at the end.
bool WriteGsmPhones(const TModemAccess &meter, const TGsmPhones &phones, const TProgress &progress = {});

// The reported events, each 0 (off) or 1 (on): empty pipe, zero flow, error; and how the first two
// are sent, 0 (on and off) or 1 (only on); with the interval of the data messages.
struct TGsmEvents
{
    std::array<int32_t, 5> Flags{};
    int32_t Interval = 0;
    bool operator==(const TGsmEvents &) const = default;
};
// The keys of TGsmEvents::Flags, in order.
const std::array<const char *, 5> &GsmEventKeys();

// Gauge 15, 30, 45, 60, 75 after the flags, 100 after the interval.
bool ReadGsmEvents(const TModemAccess &meter, TGsmEvents &events, const TProgress &progress = {});
bool WriteGsmEvents(const TModemAccess &meter, const TGsmEvents &events, const TProgress &progress = {});
