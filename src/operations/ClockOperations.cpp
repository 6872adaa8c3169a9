/*
 * Reads and sets the meter's clock in two ways: as one packed BCD word, or field by field for
 * meters with a clock module. The word path asks for the firmware version, picks the register by
 * it and transfers the word; decoding checks the digits before the calendar rules. The field path
 * asks for the module flag, then goes through the fields with the retry functions the caller
 * supplies. Both report through a TResult, and each write ends with one entry recorded through
 * MeterChanges, also when it was refused or not answered.
 */
#include "ClockOperations.h"

#include "MeterChanges.h"
#include "link/MyCommunicationClass.h"

#include <QDate>
#include <functional>
#include <initializer_list>
#include <utility>

namespace {

uint8_t byteAt(uint32_t packed, int index)
{
    return uint8_t(packed >> (8 * index));
}

// Both nibbles of each of the first `count` bytes are decimal digits.
bool decimalDigits(uint32_t packed, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = byteAt(packed, i);
        if ((byte >> 4) > 9 || (byte & 0x0F) > 9)
            return false;
    }
    return true;
}

// The two hex digits of a BCD byte are its decimal digits, so 0x59 gives "59"; a bad nibble stays
// visible, as in "3A".
QString hexByte(uint32_t packed, int index)
{
    return QStringLiteral("%1").arg(byteAt(packed, index), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

namespace ClockOperations {

bool IsValid(const TClockTime &time)
{
    return time.Hours >= 0 && time.Hours < 24 && time.Minutes >= 0 && time.Minutes < 60 && time.Seconds >= 0 &&
           time.Seconds < 60;
}

bool IsValid(const TClockDate &date)
{
    // The century byte holds two digits: years 1 to 9999.
    return date.Year >= 1 && date.Year <= 9999 && QDate(date.Year, date.Month, date.Day).isValid();
}

std::optional<TClockTime> DecodeTime(uint32_t packed)
{
    // The digits go first, because unpacking could hide a bad one: 0x1A taken as tens and ones
    // makes 20, which passes as an hour.
    if (!decimalDigits(packed, 3))
        return std::nullopt;
    const TClockTime time = UnpackTime(packed);
    if (!IsValid(time))
        return std::nullopt;
    return time;
}

std::optional<TClockDate> DecodeDate(uint32_t packed)
{
    if (!decimalDigits(packed, 4))
        return std::nullopt;
    const TClockDate date = UnpackDate(packed);
    if (!IsValid(date))
        return std::nullopt;
    return date;
}

QString PackedTimeText(uint32_t packed)
{
    return hexByte(packed, 2) + QLatin1Char(':') + hexByte(packed, 1) + QLatin1Char(':') + hexByte(packed, 0);
}

// The century sits in byte 3 and the year within it in byte 2, hence the byte order 0, 1, 3, 2:
// 0x20240229 gives "29.02.2024".
QString PackedDateText(uint32_t packed)
{
    return hexByte(packed, 0) + QLatin1Char('.') + hexByte(packed, 1) + QLatin1Char('.') + hexByte(packed, 3) +
           hexByte(packed, 2);
}

namespace {

template <class T>
TResult<T> afterRead(bool answered, uint32_t packed, std::optional<T> (*decode)(uint32_t))
{
    // Packed is filled even without an answer, where the status stays at its default NoAnswer. For
    // an invalid word Value is a default T, so the digits received can be shown only from Packed.
    TResult<T> result;
    result.Packed = packed;
    if (!answered)
        return result;
    const std::optional<T> value = decode(packed);
    result.Status = value ? TStatus::Done : TStatus::Invalid;
    result.Value = value.value_or(T{});
    return result;
}

template <class T>
TResult<T> written(const T &value, uint32_t (*pack)(const T &), const std::function<bool(uint32_t)> &send)
{
    // The word is packed before the validity check, so a refused value still carries its digits
    // into the journal; send is reached with valid values only.
    TResult<T> result;
    result.Value = value;
    result.Packed = pack(value);
    if (!IsValid(value)) {
        result.Status = TStatus::Invalid;
        return result;
    }
    result.Status = send(result.Packed) ? TStatus::Done : TStatus::NoAnswer;
    return result;
}

// The register of the packed time or date word moved with a firmware version, so the version is
// asked before each read or write of the word.
using TWordAddress = int (TMeterFacts::*)(int firmware) const;

// The version is read first because the register address is computed from it; if that fails, the
// word is not asked for. On failure packed keeps the caller's value.
bool readWord(TMyCommunication &link, TWordAddress address, uint32_t &packed)
{
    int firmware = 0;
    int32_t raw = 0;
    if (!link.ReadFirmwareVersion(firmware) || !link.ReadInteger((link.Facts.*address)(firmware), raw))
        return false;
    packed = uint32_t(raw);
    return true;
}

bool writeWord(TMyCommunication &link, TWordAddress address, uint32_t packed)
{
    int firmware = 0;
    return link.ReadFirmwareVersion(firmware) && link.WriteInteger((link.Facts.*address)(firmware), int32_t(packed));
}

// A clock write for the journal: the word the meter held and the one written, as their digits stand.
template <class T>
void recordClock(const QString &key, const QString &name, const TResult<T> &before, const TResult<T> &result,
                 QString (*text)(uint32_t))
{
    TChange change;
    change.Key = key;
    change.Name = name;
    // An invalid old word is recorded all the same, as its digits are known; the old value stays
    // unset only when nothing was read.
    if (before.Status != TStatus::NoAnswer)
        change.Old = {qint64(before.Packed), text(before.Packed)};
    change.New = {qint64(result.Packed), text(result.Packed)};
    change.Outcome = result.Done()                       ? TChangeOutcome::Written
                     : result.Status == TStatus::Invalid ? TChangeOutcome::Refused
                                                         : TChangeOutcome::Failed;
    MeterChanges::Record(change);
}

} // namespace

TTimeResult ReadTime(TMyCommunication &link)
{
    uint32_t packed = 0;
    // The read is a statement of its own because C++ leaves the order of call arguments open:
    // inside the afterRead call, packed could be copied before it was filled.
    const bool answered = readWord(link, &TMeterFacts::TimeAddress, packed);
    return afterRead(answered, packed, DecodeTime);
}

TDateResult ReadDate(TMyCommunication &link)
{
    uint32_t packed = 0;
    const bool answered = readWord(link, &TMeterFacts::DateAddress, packed);
    return afterRead(answered, packed, DecodeDate);
}

TTimeResult WriteTime(TMyCommunication &link, const TClockTime &time)
{
    // The old word is read for the journal. For an invalid time the meter is left alone, and the
    // default result, NoAnswer, makes the entry carry no old value. A failed read here does not
    // stop the write.
    const TTimeResult before = IsValid(time) ? ReadTime(link) : TTimeResult{};
    const TTimeResult result = written(time, PackTime, [&link](uint32_t packed) {
        return writeWord(link, &TMeterFacts::TimeAddress, packed);
    });
    recordClock(QStringLiteral("CLOCK_TIME"), QStringLiteral("Time"), before, result, PackedTimeText);
    return result;
}

TDateResult WriteDate(TMyCommunication &link, const TClockDate &date)
{
    const TDateResult before = IsValid(date) ? ReadDate(link) : TDateResult{};
    const TDateResult result = written(date, PackDate, [&link](uint32_t packed) {
        return writeWord(link, &TMeterFacts::DateAddress, packed);
    });
    recordClock(QStringLiteral("CLOCK_DATE"), QStringLiteral("Date"), before, result, PackedDateText);
    return result;
}

bool FitsYearField(const TClockDate &date)
{
    // IsValid lets 1999 through, but its field value would be -1; with the base 2000 the range is
    // 2000 to 2099.
    return date.Year >= FieldYearBase && date.Year <= FieldYearBase + 99;
}

QString TimeText(const TClockTime &time)
{
    return QString::asprintf("%02d:%02d:%02d", time.Hours, time.Minutes, time.Seconds);
}

QString DateText(const TClockDate &date)
{
    return QString::asprintf("%02d.%02d.%04d", date.Day, date.Month, date.Year);
}

namespace {

// Reads the module flag; NoAnswer or NoClock end the command before any field.
TStatus clockPresent(TMyCommunication &link, const TFieldRetries &retries)
{
    int present = 0;
    if (!retries.Read([&] { return link.ReadClockField(cfPresent, present); }))
        return TStatus::NoAnswer;
    return present == 1 ? TStatus::Done : TStatus::NoClock;
}

// Reads the fields into their targets in this order; false when one was given up.
bool readFields(TMyCommunication &link, const TRetry &retry, std::initializer_list<std::pair<int, int *>> fields)
{
    for (const auto &[field, target] : fields) {
        // Fields after one that was given up are not asked for, and their targets keep the zeros
        // the callers set.
        if (!retry([&link, field = field, target = target] { return link.ReadClockField(field, *target); }))
            return false;
    }
    return true;
}

// There is no rollback: when the minutes are given up, the seconds are already in the meter and
// the clock is partly set.
bool writeFields(TMyCommunication &link, const TRetry &retry, std::initializer_list<std::pair<int, int>> fields)
{
    for (const auto &[field, value] : fields) {
        if (!retry([&link, field = field, value = value] { return link.WriteClockField(field, value); }))
            return false;
    }
    return true;
}

// Packed stays 0 here, as the field clock has no word on the wire.
template <class T> TResult<T> withStatus(TStatus status, const T &value = {})
{
    TResult<T> result;
    result.Status = status;
    result.Value = value;
    return result;
}

} // namespace

TTimeResult ReadTimeFields(TMyCommunication &link, const TFieldRetries &retries)
{
    if (const TStatus present = clockPresent(link, retries); present != TStatus::Done)
        return withStatus<TClockTime>(present);
    int seconds = 0, minutes = 0, hours = 0;
    if (!readFields(link, retries.Read, {{cfSeconds, &seconds}, {cfMinutes, &minutes}, {cfHours, &hours}}))
        return withStatus<TClockTime>(TStatus::NoAnswer);
    const TClockTime time{seconds, minutes, hours};
    return withStatus(IsValid(time) ? TStatus::Done : TStatus::Invalid, time);
}

TDateResult ReadDateFields(TMyCommunication &link, const TFieldRetries &retries)
{
    if (const TStatus present = clockPresent(link, retries); present != TStatus::Done)
        return withStatus<TClockDate>(present);
    int day = 0, month = 0, year = 0;
    if (!readFields(link, retries.Read, {{cfDay, &day}, {cfMonth, &month}, {cfYear, &year}}))
        return withStatus<TClockDate>(TStatus::NoAnswer);
    // Checked on the ints, before the casts to uint16_t could turn a bad field into a good one: a
    // month of 65537 would become 1. A year field of 24 is taken as 2024.
    const bool valid = year >= 0 && year <= 99 && QDate(FieldYearBase + year, month, day).isValid();
    const TClockDate date{uint16_t(day), uint16_t(month), uint16_t(FieldYearBase + year)};
    return withStatus(valid ? TStatus::Done : TStatus::Invalid, date);
}

// A clock written field by field, for the journal. The fields are not read first: the meters of
// this clock take its commands in a fixed order, the module flag first.
template <class T>
void recordFields(const QString &key, const QString &name, const TResult<T> &result,
                  QString (*text)(const T &))
{
    TChange change;
    change.Key = key;
    change.Name = name;
    change.New.Text = text(result.Value);
    // Invalid and NoClock both count as Refused, since no field was written; the message tells the
    // missing module apart.
    change.Outcome = result.Done()                        ? TChangeOutcome::Written
                     : result.Status == TStatus::NoAnswer ? TChangeOutcome::Failed
                                                          : TChangeOutcome::Refused;
    if (result.Status == TStatus::NoClock)
        change.Message = QStringLiteral("no clock module");
    MeterChanges::Record(change);
}

TTimeResult WriteTimeFields(TMyCommunication &link, const TClockTime &time, const TFieldRetries &retries)
{
    // The steps sit in a lambda so that each early return still leads to the single recordFields
    // call below. Validity comes first, so a bad time costs no exchange with the meter.
    const auto write = [&]() -> TTimeResult {
        if (!IsValid(time))
            return withStatus(TStatus::Invalid, time);
        if (const TStatus present = clockPresent(link, retries); present != TStatus::Done)
            return withStatus(present, time);
        const bool written =
            writeFields(link, retries.Write,
                        {{cfSeconds, time.Seconds}, {cfMinutes, time.Minutes}, {cfHours, time.Hours}});
        return withStatus(written ? TStatus::Done : TStatus::NoAnswer, time);
    };
    const TTimeResult result = write();
    recordFields(QStringLiteral("CLOCK_TIME"), QStringLiteral("Time"), result, TimeText);
    return result;
}

TDateResult WriteDateFields(TMyCommunication &link, const TClockDate &date, const TFieldRetries &retries)
{
    // Both checks are needed: IsValid alone accepts years from 1 to 9999, and FitsYearField alone
    // accepts 31 February of a year in range.
    const bool valid = IsValid(date) && FitsYearField(date);
    const auto write = [&]() -> TDateResult {
        if (!valid)
            return withStatus(TStatus::Invalid, date);
        if (const TStatus present = clockPresent(link, retries); present != TStatus::Done)
            return withStatus(present, date);
        const bool written =
            writeFields(link, retries.Write,
                        {{cfDay, date.Day}, {cfMonth, date.Month}, {cfYear, date.Year - FieldYearBase}});
        return withStatus(written ? TStatus::Done : TStatus::NoAnswer, date);
    };
    const TDateResult result = write();
    recordFields(QStringLiteral("CLOCK_DATE"), QStringLiteral("Date"), result, DateText);
    return result;
}

} // namespace ClockOperations
