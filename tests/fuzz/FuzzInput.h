#pragma once

#include <cstdlib>

// A property of the code under test that does not hold: libFuzzer keeps the input as a crash.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}
