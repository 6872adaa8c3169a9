#pragma once

#include <QStringList>

// flowctl: parses the command line, connects to the meter, runs one command and prints its
// report. Returns the exit status. Needs the application object.
int RunFlowctl(const QStringList &arguments);
