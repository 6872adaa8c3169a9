#pragma once

#include "Report.h"

class TMeterSession;

// identify, keys, get KEY..., set KEY VALUE. A four-value parameter has a key for each value.
namespace ParameterCommands {

TReport Identify(TMeterSession &session);
// The parameters of the meter's structure: key, name, kind, access level, unit, digits and limits.
TReport Keys(TMeterSession &session);
// Every key is checked before the first read.
TReport Get(TMeterSession &session, const QStringList &keys);
// The value is checked against the node's digits and limits before anything is written, then
// written and read back.
TReport Set(TMeterSession &session, const QString &key, const QString &value);

} // namespace ParameterCommands
