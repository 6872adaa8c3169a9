#pragma once

#include "operations/Progress.h"

#include <QString>

// Progress of a long command on standard error, only when that is a terminal, so scripts and
// their logs get the result alone.
namespace ConsoleProgress {

// "Reading 42 %" rewritten in place; the line is cleared at 100.
TProgress Percent(const QString &what);
// "Reading 12/182" for a count of steps.
TProgress Steps(const QString &what, int total);

} // namespace ConsoleProgress
