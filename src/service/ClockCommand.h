#pragma once

#include "model/ValueEncodings.h"

#include <functional>
#include <optional>

struct TServiceContext;

// The commands of the clock tabs, on the packed words or field by field as the meter keeps its
// clock. While another operation of the service window talks to the meter (the shared busy flag)
// a command is ignored; otherwise it runs with the flag set, the window's input held off and the
// hourglass shown, each access in the Abort/Retry loop. The result is the value read or written,
// or nullopt when the command was ignored, given up, or found no clock module (the user has been
// told). A value that is no time or date raises EReadingError before the caller changes anything;
// one to write is checked before anything is sent.
std::optional<TClockTime> ReadClockTime(TServiceContext &context);
std::optional<TClockDate> ReadClockDate(TServiceContext &context);
// time() and date() are asked again on each attempt, so a retry sends no stale value.
std::optional<TClockTime> WriteClockTime(TServiceContext &context, const std::function<TClockTime()> &time);
std::optional<TClockDate> WriteClockDate(TServiceContext &context, const std::function<TClockDate()> &date);
