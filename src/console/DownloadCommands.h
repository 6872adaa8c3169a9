#pragma once

#include "Report.h"

class TMeterSession;

// The meter's records as files: Korvel's datalogger and Lunor's statistics levels, in the export
// formats of the statistics windows, written so that a failure leaves an older file as it was.
namespace DownloadCommands {

TReport DataloggerExport(TMeterSession &session, const QString &path);
// level: month, day, hour or 5min; the day and month of --day and --month, else today's; the
// table goes to --csv, or to standard output without it.
TReport Statistics(TMeterSession &session, const QString &level);

} // namespace DownloadCommands
