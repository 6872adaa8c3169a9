#pragma once

#include "operations/LunorStatistics.h"

class TformWait;

// What the statistics windows take from Lunor's main window: the month stores, the units chosen in
// the options, and a level read from the meter on demand.
class TStatisticsSource
{
public:
    virtual ~TStatisticsSource() = default;
    virtual const TLunorStatistics &Statistics() const = 0;
    virtual const TStatUnits &Units() const = 0;
    // Reads the level into the statistics (always when force, else only when not loaded yet),
    // asking Abort or Retry while it fails, with the wait window's gauge showing the progress.
    // True when the level is loaded afterwards.
    virtual bool ReadLevel(TStatLevel level, int day, int month, bool force, TformWait &wait) = 0;
};
