#pragma once

#include "ToolKind.h"

#include <QString>

// Where a tool finds its files: the program folder (what ships beside the executable) and the
// per-user data folder (generic data location + the tool's name, so XDG_DATA_HOME moves it).
// Both are resolved on each call, so they need the application object: never ask before it
// exists (in main, a default argument or a static initialiser).
namespace Places {

// The running program's folder, without a trailing separator.
QString ProgramFolder();
// A file beside the executable.
QString ProgramFile(const QString &name);

// The tool's per-user folder, created when missing, with a trailing separator.
QString DataFolder(TToolKind tool);
// A file in the per-user folder.
QString DataFile(TToolKind tool, const QString &name);
// A new file in the per-user folder for an automatic copy (the meter's values before a restore):
// "<base>_<yyyyMMdd-HHmmss><extension>", with "-2", "-3", ... before the extension when a file of
// that name exists, so that no copy replaces another.
QString NewDataFile(TToolKind tool, const QString &base, const QString &extension);
// The tool's own INI file in the per-user folder ("Varnex.ini", ...).
QString ToolIni(TToolKind tool);

// Another folder stands in for the program folder: the tool's folder for a program that serves
// every tool (flowctl), a folder of their own for tests; an empty path ends that. The per-user
// folder is redirected as for a user, through XDG_DATA_HOME.
void RedirectProgramFolder(const QString &folder);

} // namespace Places
