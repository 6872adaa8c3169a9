#pragma once

#include "Report.h"

class TMeterSession;

// clock get, clock set --now | TIME DATE: on the packed clock words or field by field, as the
// meter keeps its clock, each access repeated while it fails; a value that is no time or date is
// refused both ways.
namespace ClockCommands {

TReport Get(TMeterSession &session);
// arguments: empty with --now, else "hh:mm:ss" and "dd.mm.yyyy".
TReport Set(TMeterSession &session, const QStringList &arguments);

} // namespace ClockCommands
