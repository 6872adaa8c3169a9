#pragma once

#include "Report.h"

class TMeterSession;

// The commands that keep the meter busy for longer: a firmware update and the live values.
namespace MeterCommands {

// Korvel: the image out of the package first, then the meter restarted into its boot loader and
// the image sent over the serial port.
TReport FirmwareUpdate(TMeterSession &session, const QString &packagePath);
// One line (or JSON object) per poll, every interval, until Ctrl-C or --count polls.
TReport Live(TMeterSession &session);

} // namespace MeterCommands
