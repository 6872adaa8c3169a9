#pragma once

#include <functional>

// How far a device operation has come, in the steps the operation names (a percentage, or a
// count of values). The windows move their wait gauge with it; a console tool prints it.
using TProgress = std::function<void(int)>;
