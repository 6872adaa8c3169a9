#pragma once

#include "model/Errors.h"
#include "operations/ClockOperations.h"

#include <QString>
#include <functional>
#include <optional>

struct TServiceContext;

enum class TClockAccess
{
    Read,
    Write
};

// Runs one command of the clock tabs on the meter. While another operation of the service window
// talks to the meter (the shared busy flag) the command is ignored; otherwise it runs with the
// flag set, the window's input held off and the hourglass shown. attempt tries once and says
// whether the meter answered; it is repeated in the Abort/Retry loop of its access, and after Abort
// the user is told that the clock module is not available. True when the meter answered.
bool RunClockAttempts(TServiceContext &context, TClockAccess access, const std::function<bool()> &attempt);

// The error text for a word that is no time or no date.
QString InvalidClockText(const ClockOperations::TTimeResult &result);
QString InvalidClockText(const ClockOperations::TDateResult &result);

// A clock operation of the tabs: the value read or written, or nullopt when the command was ignored
// or the user aborted. A value that is no time or date raises EReadingError, before the caller has
// changed anything.
template <class T>
std::optional<T> RunClockCommand(TServiceContext &context, TClockAccess access,
                                 const std::function<ClockOperations::TResult<T>()> &command)
{
    ClockOperations::TResult<T> result;
    const bool answered = RunClockAttempts(context, access, [&] {
        result = command();
        return result.Status != ClockOperations::TStatus::NoAnswer;
    });
    if (!answered)
        return std::nullopt;
    if (result.Status == ClockOperations::TStatus::Invalid)
        throw EReadingError(InvalidClockText(result));
    return result.Value;
}
