#pragma once

// Ctrl-C (SIGINT, and SIGTERM) as a request to stop, for the commands that can stop cleanly between
// two accesses to the meter: a restore after its current write, the live values after a poll.
// Before Install, and for every other command, the signal ends the process as usual.
namespace Interrupt {

void Install();
bool Requested();

} // namespace Interrupt
