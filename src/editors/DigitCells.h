#pragma once

#include "operations/ParameterValue.h"

#include <array>
#include <cstdint>

// The digit cells behind the digit rows of the numeric editors, and the arithmetic on them. Cell 1
// is the leftmost of eight; cell 0 exists for the spinner's picture strips and is never shown.
// Cells are wider than a digit: a value longer than its row leaves its leading part in cell 1.
using TDigitCells = std::array<int32_t, 9>;

inline constexpr int DigitCount = 8;

// The store every numeric editor frame shares: it keeps the last value read successfully by any
// of them.
TDigitCells &SharedDigits();

// Left-aligned in cells 1..n (n = integer digits + decimals, at most 8): cell d holds the digit
// of 10^(n-d), cell 1 everything above.
TDigitCells SplitDigits(int64_t value, int n);
// The number cells 1..n spell.
int64_t JoinDigits(const TDigitCells &cells, int n);

// Tag t >= 1 steps cell t up, tag t <= 0 steps cell -t down; 9 and 0 wrap round without carrying
// into the neighbour.
void StepDigit(TDigitCells &cells, int tag);

// Right-aligned in the spinner's used cells 9-n..8. Only numbers of at most n digits (n at most 8)
// that are not negative fit; anything else would show digits that are not written back.
bool FitsRightAligned(int64_t number, int n);
TDigitCells RightAligned(int64_t number);
// The number the rightmost n cells spell; 0 for n <= 0.
int64_t RightAlignedValue(const TDigitCells &cells, int n);

// Pixels from the left of a digit row: digit k (1..8), and the decimal point after digit k, which
// goes out of sight after the last digit and before the first for a row of decimals only.
int DigitX(int k);
int PointX(int afterDigit);
