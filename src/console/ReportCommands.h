#pragma once

#include "Report.h"

class TMeterSession;

// report FILE [--technician NAME] [--site TEXT]: the service report for the customer as a PDF,
// as the service window's "Service report..." makes it.
namespace ReportCommands {

TReport ServiceReport(TMeterSession &session, const QString &path);

} // namespace ReportCommands
