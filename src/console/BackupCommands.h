#pragma once

#include "Report.h"

class TMeterSession;

// backup save|restore|compare FILE, in the service windows' file format and with their checks:
// the user level open, a file checked whole against the meter's firmware and structure before
// anything is written, the meter's values saved to an automatic backup before a restore, and
// every written value read back.
namespace BackupCommands {

TReport Save(TMeterSession &session, const QString &path);
// Ctrl-C stops after the current write; the report names the values written.
TReport Restore(TMeterSession &session, const QString &path);
TReport Compare(TMeterSession &session, const QString &path);

} // namespace BackupCommands
