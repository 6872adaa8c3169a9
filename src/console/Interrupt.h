#pragma once

// Ctrl-C (SIGINT, and SIGTERM) as a request to stop: the command ends within the exchange with the
// meter under way, closes the access levels it opened and reports what it did. A second signal ends
// the process as usual.
namespace Interrupt {

void Install();
bool Requested();

} // namespace Interrupt
