/*
 * Reads and writes the modem's values as lists of small device steps, each paired with the gauge
 * value reported once it succeeds. An operation first turns its keys into addresses, then hands
 * its steps to a runner that takes them in order and stops at the first one given up. Reads gather
 * into a local structure that is copied to the caller's only when the whole operation has
 * succeeded. Writes go out one value at a time through MeterChanges, so an abort leaves the
 * earlier ones in the meter.
 */
#include "GsmSettings.h"

#include "AbortRetry.h"
#include "MeterChanges.h"
#include "link/MyCommunicationClass.h"
#include "model/AddressMap.h"

#include <functional>
#include <vector>

namespace {
// Must agree with the eight-digit padding in FormatPhone, or the round-trip check in SplitPhone
// would refuse longer numbers. Eight digits reach 99999999 at most, which fits an int32_t.
constexpr int PhoneLowDigits = 8;

// One device step and the gauge once it has succeeded.
struct TStep
{
    std::function<bool()> Run;
    int Gauge;
};

void report(const TProgress &progress, int gauge)
{
    if (progress)
        progress(gauge);
}

// Wraps each step in its own Abort/Retry loop, so Retry repeats only the step that failed and the
// earlier ones are not run again.
bool runSteps(const QString &message, const std::vector<TStep> &steps, const TProgress &progress)
{
    for (const TStep &step : steps) {
        if (!RunWithAbortRetryText(message, step.Run))
            return false;
        report(progress, step.Gauge);
    }
    return true;
}

bool retryWrite(const std::function<bool()> &write)
{
    return RunWithAbortRetryText(WriteErrorText, write);
}

// The writes in order, each through the write path in its own Abort/Retry loop; false at the first
// one given up.
bool runWrites(const std::vector<TStep> &steps, const TProgress &progress)
{
    for (const TStep &step : steps) {
        // No retry loop here: the write helpers already ask through retryWrite, and a second loop
        // would ask again after an Abort.
        if (!step.Run())
            return false;
        report(progress, step.Gauge);
    }
    return true;
}

int address(const TModemAccess &meter, const char *key)
{
    return meter.AddressMap.GetAddress(meter.Protocol, QLatin1String(key));
}

// The key fills both of the first two fields, so it also stands as the name. secret is set for the
// password and the PIN.
MeterChanges::TTarget target(const QString &key, bool secret = false)
{
    MeterChanges::TTarget target{key, key, {}};
    target.Secret = secret;
    return target;
}

bool writeInteger(const TModemAccess &meter, const QString &key, int address, int32_t value,
                  bool secret = false)
{
    return MeterChanges::WriteInteger(meter.Link, target(key, secret), address, value, retryWrite).Written;
}

bool writeText(const TModemAccess &meter, const QString &key, int address, const QString &text, int bytes,
               bool secret = false)
{
    return MeterChanges::WriteText(meter.Link, target(key, secret), address, text, bytes, retryWrite).Written;
}

// Index 0 with part 'H' gives GSM_PHONE_1_H: the keys count phones from one, the arrays from zero.
QString phoneKey(int index, char part)
{
    return QStringLiteral("GSM_PHONE_%1_%2").arg(index + 1).arg(QLatin1Char(part));
}

struct TPhoneAddresses
{
    int High;
    int Low;
};

// Resolves all six addresses before any transfer, so a key missing for the last phone stops the
// operation before the first phone is touched.
std::array<TPhoneAddresses, GsmPhoneCount> phoneAddresses(const TModemAccess &meter)
{
    std::array<TPhoneAddresses, GsmPhoneCount> addresses{};
    for (int i = 0; i < GsmPhoneCount; ++i)
        addresses[size_t(i)] = {meter.AddressMap.GetAddress(meter.Protocol, phoneKey(i, 'H')),
                                meter.AddressMap.GetAddress(meter.Protocol, phoneKey(i, 'L'))};
    return addresses;
}

std::array<int, 5> eventAddresses(const TModemAccess &meter)
{
    std::array<int, 5> addresses{};
    for (size_t i = 0; i < addresses.size(); ++i)
        addresses[i] = address(meter, GsmEventKeys()[i]);
    return addresses;
}
} // namespace

bool ReadGprsSettings(const TModemAccess &meter, TGprsState &state, const TProgress &progress)
{
    const int gateway = address(meter, "GSM_GATEWAY0");
    const int user = address(meter, "GSM_USER0");
    const int password = address(meter, "GSM_PASSWORD0");
    const int port = address(meter, "GSM_PORT");
    const int pin = address(meter, "GSM_PIN");
    const int present = address(meter, "GSM_PRESSENT");
    TMyCommunication &link = meter.Link;
    const char *ipKey = link.Facts.GsmRemoteIpKey;
    // The link's facts either name a key for the remote IP or, when that is null, give the address
    // directly.
    const int remoteIpAddress = ipKey ? address(meter, ipKey) : link.Facts.GsmRemoteIpAddress;
    TGprsState read;
    int32_t remoteIp = 0;
    int32_t modem = 0;
    const bool done =
        runSteps(ReadingErrorText,
                 {
                     {[&] { return link.ReadText(gateway, read.Settings.Gateway, GprsGatewayBytes); }, 15},
                     {[&] { return link.ReadText(user, read.Settings.User, GprsUserBytes); }, 30},
                     {[&] { return link.ReadText(password, read.Settings.Password, GprsPasswordBytes); }, 45},
                     {[&] { return link.ReadInteger(port, read.Settings.Port); }, 60},
                     {[&] { return link.ReadInteger(pin, read.Settings.Pin); }, 75},
                     {[&] { return link.ReadInteger(remoteIpAddress, remoteIp); }, 90},
                     {[&] { return link.ReadInteger(present, modem); }, 100},
                 },
                 progress);
    if (!done)
        return false;
    read.RemoteIp = uint32_t(remoteIp);
    read.ModemPresent = modem == 1;
    state = read;
    return true;
}

bool WriteGprsSettings(const TModemAccess &meter, const TGprsSettings &settings, const TProgress &progress)
{
    const int gateway = address(meter, "GSM_GATEWAY0");
    const int user = address(meter, "GSM_USER0");
    const int password = address(meter, "GSM_PASSWORD0");
    const int port = address(meter, "GSM_PORT");
    const int pin = address(meter, "GSM_PIN");
    return runWrites(
        {
            {[&] {
                 return writeText(meter, QStringLiteral("GSM_GATEWAY0"), gateway, settings.Gateway,
                                  GprsGatewayBytes);
             },
             15},
            {[&] {
                 return writeText(meter, QStringLiteral("GSM_USER0"), user, settings.User, GprsUserBytes);
             },
             30},
            {[&] {
                 return writeText(meter, QStringLiteral("GSM_PASSWORD0"), password, settings.Password,
                                  GprsPasswordBytes, true);
             },
             45},
            {[&] { return writeInteger(meter, QStringLiteral("GSM_PORT"), port, settings.Port); }, 60},
            {[&] { return writeInteger(meter, QStringLiteral("GSM_PIN"), pin, settings.Pin, true); }, 100},
        },
        progress);
}

QString FormatIpAddress(uint32_t address)
{
    // 0xC0A80001 gives 192.168.0.1. The unsigned type makes the shift by 24 bring in zeros rather
    // than copies of the sign bit.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

QString FormatPhone(int32_t high, int32_t low)
{
    // Low is padded because its leading zeros are digits of the number: 1234 and 567 give
    // 123400000567, not 1234567.
    return high <= 0 ? QString::number(low) : QString::asprintf("%d%.8d", high, low);
}

bool SplitPhone(const QString &text, int32_t &high, int32_t &low)
{
    if (text.isEmpty() || text.size() > GsmPhoneMaxDigits)
        return false;
    // toInt would also accept a sign or blanks around the digits, so each character is checked
    // first, against ASCII digits only.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // Twelve digits such as 420123456789 split after the fourth, into 4201 and 23456789. Up to
    // eight digits give 0, and the whole number goes to Low.
    const qsizetype split = qMax<qsizetype>(0, text.size() - PhoneLowDigits);
    const int32_t h = split > 0 ? text.left(split).toInt() : 0;
    // A leading zero is lost in the conversion: 0123 becomes 123, formats as 123 and is refused by
    // the comparison below.
    const int32_t l = text.mid(split).toInt();
    // The registers keep numbers: what they would give back must be the text typed.
    if (FormatPhone(h, l) != text)
        return false;
    high = h;
    low = l;
    return true;
}

bool ReadGsmPhones(const TModemAccess &meter, TGsmPhones &phones, const TProgress &progress)
{
    const auto addresses = phoneAddresses(meter);
    TGsmPhones read;
    for (int i = 0; i < GsmPhoneCount; ++i) {
        const TPhoneAddresses at = addresses[size_t(i)];
        TGsmPhone &phone = read[size_t(i)];
        if (!runSteps(ReadingErrorText,
                      {{[&] { return meter.Link.ReadInteger(at.High, phone.High); }, 30 * i + 10},
                       {[&] { return meter.Link.ReadInteger(at.Low, phone.Low); }, 30 * i + 20}},
                      progress))
            return false;
        report(progress, i + 1 < GsmPhoneCount ? 30 * i + 30 : 100);
    }
    phones = read;
    return true;
}

bool WriteGsmPhones(const TModemAccess &meter, const TGsmPhones &phones, const TProgress &progress)
{
    const auto addresses = phoneAddresses(meter);
    for (int i = 0; i < GsmPhoneCount; ++i) {
        const TPhoneAddresses at = addresses[size_t(i)];
        const TGsmPhone &phone = phones[size_t(i)];
        report(progress, 30 * i + 10);
        if (!runWrites(
                {{[&] { return writeInteger(meter, phoneKey(i, 'H'), at.High, phone.High); }, 30 * i + 20},
                 {[&] { return writeInteger(meter, phoneKey(i, 'L'), at.Low, phone.Low); },
                  i + 1 < GsmPhoneCount ? 30 * i + 30 : 100}},
                progress))
            return false;
    }
    return true;
}

const std::array<const char *, 5> &GsmEventKeys()
{
    // Built once and kept for the whole run, so the returned reference stays valid. Reordering the
    // keys changes which register each flag goes with, for reads and writes alike.
    static const std::array<const char *, 5> keys = {"GSM_EMPTY_PIPE", "GSM_ZERO_FLOW", "GSM_ERROR_DETECT",
                                                     "GSM_EMPTY_PIPE_SEND", "GSM_ZERO_FLOW_SEND"};
    return keys;
}

bool ReadGsmEvents(const TModemAccess &meter, TGsmEvents &events, const TProgress &progress)
{
    const auto addresses = eventAddresses(meter);
    const int interval = address(meter, "GSM_DATA_INTERVAL");
    TGsmEvents read;
    std::vector<TStep> steps;
    // i is captured by value because the steps run after the loop has ended; the other captures
    // are locals or parameters that outlive runSteps. The gauge goes from 15 for i = 0 to 75 for i
    // = 4.
    for (size_t i = 0; i < addresses.size(); ++i)
        steps.push_back({[&, i] { return meter.Link.ReadInteger(addresses[i], read.Flags[i]); }, 15 * int(i + 1)});
    steps.push_back({[&] { return meter.Link.ReadInteger(interval, read.Interval); }, 100});
    if (!runSteps(ReadingErrorText, steps, progress))
        return false;
    events = read;
    return true;
}

bool WriteGsmEvents(const TModemAccess &meter, const TGsmEvents &events, const TProgress &progress)
{
    const auto addresses = eventAddresses(meter);
    const int interval = address(meter, "GSM_DATA_INTERVAL");
    std::vector<TStep> steps;
    // As in the read, i must be copied into the lambda; a reference to it would dangle by the time
    // runWrites calls the step.
    for (size_t i = 0; i < addresses.size(); ++i)
        steps.push_back({[&, i] {
                             return writeInteger(meter, QLatin1String(GsmEventKeys()[i]), addresses[i],
                                                 events.Flags[i]);
                         },
                         15 * int(i + 1)});
    steps.push_back(
        {[&] { return writeInteger(meter, QStringLiteral("GSM_DATA_INTERVAL"), interval, events.Interval); },
         100});
    return runWrites(steps, progress);
}
