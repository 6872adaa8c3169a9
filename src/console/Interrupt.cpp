/*
 * The handler sets one flag that callers poll, then restores the default action, so a repeated
 * signal ends the process.
 */
#include "Interrupt.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t requested = 0;

extern "C" void onSignal(int signal)
{
    requested = 1;
    std::signal(signal, SIG_DFL);
}
} // namespace

namespace Interrupt {

void Install()
{
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

bool Requested()
{
    return requested != 0;
}

} // namespace Interrupt
