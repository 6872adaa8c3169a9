#pragma once

#include "Report.h"

struct TFlowctlOptions;

// The serial ports and the meters on them, without a meter session.
namespace PortCommands {

// The system's serial ports, and the COM numbers of the tool that lead to them.
TReport Ports(const TFlowctlOptions &options);
// Finds the meters on the port or gateway of the options: their settings first, then the saved
// devices', then slave 1 on every line, then the sweep (--slaves, --all, --floor).
TReport Scan(const TFlowctlOptions &options);

} // namespace PortCommands
