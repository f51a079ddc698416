#pragma once

// Numbers typed into task text: the leading number of a text, and its rounding to a whole number.

#include <cstdint>
#include <string_view>

namespace skrivo {

// The leading number of `text`: an optional sign, decimal digits with an optional decimal point
// and exponent ("1.5e3"), or "&H" / "&O" followed by hexadecimal / octal digits. Blanks, tabs
// and line feeds are skipped wherever they stand ("1 2" is 12); reading stops at the first other
// character. Text without a number gives 0. Too large a number gives plus or minus infinity.
double ReadNumber(std::string_view text);

// Rounds to the nearest whole number, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double RoundHalfEven(double value);

// RoundHalfEven, then clamped to the 32-bit range so that a huge number never wraps.
std::int32_t RoundToInt32(double value);

// ReadNumber, then RoundToInt32: how the task loader and the runs read a field number.
std::int32_t ReadWholeNumber(std::string_view text);

} // namespace skrivo
