#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "operations/AbortRetry.h"

class QLineEdit;
class TMyCommunication;

// A password entry: at most maxLength characters, each shown as "*" whatever the platform's mask is.
void SetupPasswordEntry(QLineEdit &entry, int maxLength = 8);

// The Abort/Retry loop a password's requests run in.
using TRetryLoop = std::function<bool(const std::function<bool()> &)>;

// Hands a typed password to the meter with the register protocols: the number (0 for text that is
// no decimal number) is written into the password register at the 0-based address and read back,
// both in the Abort/Retry loop with "Reading error". True when the meter answers 1, false for any
// other answer or an aborted read-back; nullopt when the write was aborted. retry replaces the loop
// with another text.
std::optional<bool> SubmitPassword(TMyCommunication &link, int address, const QString &typed,
                                   const TRetryLoop &retry = ReadWithRetry);
