#pragma once

#include "ServiceTab.h"
#include "operations/GsmSettings.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

// The meter of the service window, for the modem operations. The context's link must be set.
TModemAccess ModemAccess(const TServiceContext &context);

// Runs one device operation of the modem tabs: nothing at all (nullopt) while the window's busy
// flag is set or before the meter has been identified; otherwise sets the flag, holds the window's
// operation scope, shows the wait window "Please wait..." centred on the screen with the gauge at
// 0 and the hourglass, empties status, and runs operation with a progress that moves the gauge and
// lets the window repaint. All of it is undone on every exit path. Returns the operation's success;
// an EToolError inside (an address map without the key) ends it as a failure.
std::optional<bool> RunModemOperation(TServiceContext &context, QLabel &status,
                                      const std::function<bool(const TProgress &)> &operation);

// An edit whose text cannot be written shows it in red; the normal text colour comes back with
// refused false (the tabs do so as soon as the text changes).
void MarkRefused(QLineEdit &edit, bool refused);
