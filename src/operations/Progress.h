#pragma once

#include <functional>

// How far a device operation has come, in the steps the operation names (a percentage, or a
// count of values). The windows move their wait gauge with it; a console tool prints it.
using TProgress = std::function<void(int)>;

// Tells progress the step, when someone listens.
inline void ReportProgress(const TProgress &progress, int step)
{
    if (progress)
        progress(step);
}
