/*
 * Runs the clock commands of the service window and turns their results into a value, a message or
 * an exception. Each public function asks PackedClock how the meter keeps its clock and hands a
 * lambda with the link call to RunPacked or RunFields. Those claim the window through
 * StartTabOperation, show the wait cursor and run the lambda with the retry loops. Outcome then
 * sorts the status, so the caller gets a value, nullopt or EReadingError.
 */
#include "ClockCommand.h"

#include "ServiceTab.h"
#include "model/Errors.h"
#include "model/TranslationUnit.h"
#include "operations/AbortRetry.h"
#include "operations/ClockOperations.h"
#include "operations/Dialogs.h"
#include "session/ToolProfile.h"
#include "widgets/WaitFrm.h"

namespace {

using namespace ClockOperations;

enum class TAccess
{
    Read,
    Write
};

void TellNoClock()
{
    Dialogs::Plain(Translate(QStringLiteral("RTC_NOT_AVAIL"), QStringLiteral("RTC modul is not available")));
}

// A refused packed word is shown from the raw word, a refused set of fields from its Value.
QString InvalidText(const TTimeResult &result, bool packed)
{
    return FillIn(Translate(QStringLiteral("INVALID_TIME"), QStringLiteral("Not a valid time: %s")),
                  {packed ? PackedTimeText(result.Packed) : TimeText(result.Value)});
}

QString InvalidText(const TDateResult &result, bool packed)
{
    return FillIn(Translate(QStringLiteral("INVALID_DATE"), QStringLiteral("Not a valid date: %s")),
                  {packed ? PackedDateText(result.Packed) : DateText(result.Value)});
}

bool PackedClock(const TServiceContext &context)
{
    // With no profile in the context the clock is taken as packed.
    return !context.Profile || context.Profile->Meter.PackedClock;
}

// Invalid throws, which skips whatever the caller does with the value. NoClock and NoAnswer both
// end in nullopt, but NoAnswer stays silent; RunPacked reports that case itself before it gets
// here.
template <class T> std::optional<T> Outcome(const TResult<T> &result, bool packed)
{
    switch (result.Status) {
    case TStatus::Done:
        return result.Value;
    case TStatus::Invalid:
        throw EReadingError(InvalidText(result, packed));
    case TStatus::NoClock:
        TellNoClock();
        break;
    case TStatus::NoAnswer:
        break;
    }
    return std::nullopt;
}

// A packed word is one access, repeated in the loop of its kind; a meter that never answers is
// taken for one without a clock module.
template <class T>
std::optional<T> RunPacked(TServiceContext &context, TAccess access, const std::function<TResult<T>()> &command)
{
    const auto running = StartTabOperation(context);
    if (!running)
        return std::nullopt;
    const TWaitCursor cursor;
    TResult<T> result;
    // Only NoAnswer counts as a failed attempt. Invalid and NoClock are answers, so they end the
    // loop and are left to Outcome; result keeps what the last attempt gave.
    const auto attempt = [&] {
        result = command();
        return result.Status != TStatus::NoAnswer;
    };
    if (!(access == TAccess::Read ? ReadWithRetry(attempt) : WriteWithRetry(attempt))) {
        TellNoClock();
        return std::nullopt;
    }
    return Outcome(result, true);
}

template <class T>
std::optional<T> RunFields(TServiceContext &context, const std::function<TResult<T>(const TFieldRetries &)> &command)
{
    const auto running = StartTabOperation(context);
    if (!running)
        return std::nullopt;
    const TWaitCursor cursor;
    // The loops are passed into the command, so they work on single field accesses and not on the
    // command as a whole. NoAnswer gives nullopt without a message here, unlike in RunPacked.
    return Outcome(command({ReadWithRetry, WriteWithRetry}), false);
}

} // namespace

std::optional<TClockTime> ReadClockTime(TServiceContext &context)
{
    if (PackedClock(context))
        return RunPacked<TClockTime>(context, TAccess::Read, [&context] { return ReadTime(*context.Link); });
    return RunFields<TClockTime>(
        context, [&context](const TFieldRetries &retries) { return ReadTimeFields(*context.Link, retries); });
}

std::optional<TClockDate> ReadClockDate(TServiceContext &context)
{
    if (PackedClock(context))
        return RunPacked<TClockDate>(context, TAccess::Read, [&context] { return ReadDate(*context.Link); });
    return RunFields<TClockDate>(
        context, [&context](const TFieldRetries &retries) { return ReadDateFields(*context.Link, retries); });
}

std::optional<TClockTime> WriteClockTime(TServiceContext &context, const std::function<TClockTime()> &time)
{
    if (PackedClock(context))
        return RunPacked<TClockTime>(context, TAccess::Write,
                                     [&context, &time] { return WriteTime(*context.Link, time()); });
    // time() is called once, before WriteTimeFields starts, so all fields come from one value; the
    // packed path calls it anew on each attempt.
    return RunFields<TClockTime>(context, [&context, &time](const TFieldRetries &retries) {
        return WriteTimeFields(*context.Link, time(), retries);
    });
}

std::optional<TClockDate> WriteClockDate(TServiceContext &context, const std::function<TClockDate()> &date)
{
    if (PackedClock(context))
        return RunPacked<TClockDate>(context, TAccess::Write,
                                     [&context, &date] { return WriteDate(*context.Link, date()); });
    return RunFields<TClockDate>(context, [&context, &date](const TFieldRetries &retries) {
        return WriteDateFields(*context.Link, date(), retries);
    });
}
