#pragma once

#include <QString>
#include <functional>

class QObject;

// Starts a new copy of the running program, with no arguments; false when it could not be
// started. The restart command ends with it.
bool StartProgramCopy();

// Ends the session with a new copy of the program started (the meter's link is closed already).
// When no copy starts, says so and closes the service window without logging out, which brings
// back the start dialog.
void RestartProgram(QObject &serviceWindow);

// How the copy is started: given the program's path. Tests replace it so that nothing really
// starts; an empty function restores the real start. Returns the one replaced.
using TProgramStarter = std::function<bool(const QString &program)>;
TProgramStarter SetProgramStarter(TProgramStarter starter);
