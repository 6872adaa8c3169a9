#pragma once

#include "Report.h"

class TMeterSession;

// calibration save|load FILE: the calibration data files of the calibration tab, through the same
// rules per tool (registers in m3/h for Korvel and Varnex, the link's commands in l/s for Lunor).
namespace CalibrationCommands {

TReport Save(TMeterSession &session, const QString &path);
// The file is checked whole before anything is written; the meter's calibration is kept in an
// automatic file first.
TReport Load(TMeterSession &session, const QString &path);

} // namespace CalibrationCommands
