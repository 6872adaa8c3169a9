#pragma once

#include "model/ValueEncodings.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class TMyCommunication;

// The meter's real-time clock: its time and date words in packed BCD, read and written through the
// link, which picks the registers by firmware. Each call is one attempt on the meter; the windows
// run it in their Abort/Retry loop, a console tool may call it as it is. A word that is no time or
// no calendar date is refused in both directions, so nothing shows or sets a clock that cannot be.
namespace ClockOperations {

enum class TStatus
{
    Done,
    NoAnswer, // the link reported a failure
    Invalid,  // the word read, or the value to write, is no valid time or date
    NoClock,  // the meter says it has no clock module (field by field only)
};

template <class T> struct TResult
{
    TStatus Status = TStatus::NoAnswer;
    T Value{};           // as read, or as written; meaningful when Done
    uint32_t Packed = 0; // the word on the wire (read: as the meter sent it)
    bool Done() const { return Status == TStatus::Done; }
};
using TTimeResult = TResult<TClockTime>;
using TDateResult = TResult<TClockDate>;

// The time of day in a word (seconds, minutes, hours from byte 0 up; byte 3 is not part of it), or
// nullopt when a digit is no decimal digit or the fields make no time (hours 24, minutes 60).
std::optional<TClockTime> DecodeTime(uint32_t packed);
// The calendar date in a word (day, month, year in bytes 2 and 3), or nullopt when a digit is no
// decimal digit or the fields make no date (all zeros, 31 February, 29 February 2023).
std::optional<TClockDate> DecodeDate(uint32_t packed);
bool IsValid(const TClockTime &time);
bool IsValid(const TClockDate &date);

// The digits of a word as they stand, also when they make no time or date: "23:59:59",
// "3A.02.2024", "00.00.0000".
QString PackedTimeText(uint32_t packed);
QString PackedDateText(uint32_t packed);

TTimeResult ReadTime(TMyCommunication &link);
TDateResult ReadDate(TMyCommunication &link);
// An invalid value is not sent (Packed shows what it would have been).
TTimeResult WriteTime(TMyCommunication &link, const TClockTime &time);
TDateResult WriteDate(TMyCommunication &link, const TClockDate &date);

// The Lunor meters keep their clock in single fields instead of words. Field 0 says whether the
// clock module is fitted (1); the year field holds the year less FieldYearBase.
enum TClockField
{
    cfPresent,
    cfSeconds,
    cfMinutes,
    cfHours,
    cfDay,
    cfMonth,
    cfYear,
};
inline constexpr int FieldYearBase = 2000;
// The years the two-digit year field can hold.
bool FitsYearField(const TClockDate &date);

// "hh:mm:ss" and "dd.mm.yyyy" of the fields as they stand, also when they make no time or date.
QString TimeText(const TClockTime &time);
QString DateText(const TClockDate &date);

// Runs one access to the meter, which says whether the meter answered, again and again as the
// caller decides (the window's Abort/Retry loop); false when the caller gave it up.
using TRetry = std::function<bool(const std::function<bool()> &access)>;
struct TFieldRetries
{
    TRetry Read;
    TRetry Write;
};

// Each command first reads the module flag, then the fields one after another, every access in its
// own retry loop so a retry repeats only the field that failed. NoAnswer: an access was given up
// (the fields before it were done); NoClock: the flag is not 1, nothing else was sent.
TTimeResult ReadTimeFields(TMyCommunication &link, const TFieldRetries &retries);
TDateResult ReadDateFields(TMyCommunication &link, const TFieldRetries &retries);
// Invalid values, and years the field cannot hold, are not sent.
TTimeResult WriteTimeFields(TMyCommunication &link, const TClockTime &time, const TFieldRetries &retries);
TDateResult WriteDateFields(TMyCommunication &link, const TClockDate &date, const TFieldRetries &retries);

} // namespace ClockOperations
