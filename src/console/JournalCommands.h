#pragma once

#include "Report.h"

class TMeterSession;

// journal [--since DATE]: what was done to the meter, from its service journal.
namespace JournalCommands {

TReport Journal(TMeterSession &session);

} // namespace JournalCommands
