#pragma once

#include <QString>
#include <functional>

// The loop every device operation made from a window runs in: let the windows repaint, run the
// operation, and while it fails ask with an error box with Abort and Retry whose text is
// Translate(key, defaultText). Returns true on success, false after Abort.
bool RunWithAbortRetry(const QString &key, const QString &defaultText,
                       const std::function<bool()> &operation);

// The fixed texts of the loop where no dictionary text is shown (Lunor, the modem settings).
inline const QString ReadingErrorText = QStringLiteral("Reading error");
inline const QString WriteErrorText = QStringLiteral("Write error");

// The same with a fixed, untranslated message.
bool RunWithAbortRetryText(const QString &message, const std::function<bool()> &operation);

// While it says true, a failed operation is given up at once, without asking (a connection the user
// cancelled, a console program's Ctrl-C). None by default.
void SetAbortRetryStop(std::function<bool()> stopRequested);

// "READ_ERROR" / "Reading error" and "WRITE_ERROR" / "Write error".
bool ReadWithRetry(const std::function<bool()> &operation);
bool WriteWithRetry(const std::function<bool()> &operation);
