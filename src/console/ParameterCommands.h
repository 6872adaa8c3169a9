#pragma once

#include "Report.h"

class TMeterSession;

// identify, get KEY..., set KEY VALUE.
namespace ParameterCommands {

TReport Identify(TMeterSession &session);
// Every key is checked before the first read.
TReport Get(TMeterSession &session, const QStringList &keys);
// The value is checked against the node's digits and limits before anything is written, then
// written and read back.
TReport Set(TMeterSession &session, const QString &key, const QString &value);

} // namespace ParameterCommands
