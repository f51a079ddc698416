// The number reader over any text, as typed into the editor or stored in a task file: always a
// number (never NaN), and its rounding to a whole 32-bit number never wraps.

#include "FuzzSupport.h"
#include "tasks/NumberText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

using namespace skrivo;
using skrivo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double value = ReadNumber(text);
    Require(!std::isnan(value), "a text reads as a number or 0, never NaN");

    const double rounded = RoundHalfEven(value);
    if (std::isfinite(value)) {
        Require(std::isfinite(rounded), "rounding keeps a finite number finite");
        Require(rounded == std::floor(rounded), "rounding gives a whole number");
        Require(std::fabs(rounded - value) <= 0.5, "rounding goes to the nearest whole number");
    } else {
        Require(rounded == value, "an infinite number stays as it is");
    }

    const std::int32_t whole = ReadWholeNumber(text);
    Require(whole == RoundToInt32(value), "the whole number is the rounded reading");
    if (rounded >= std::numeric_limits<std::int32_t>::max()) {
        Require(whole == std::numeric_limits<std::int32_t>::max(), "a large number saturates");
    } else if (rounded <= std::numeric_limits<std::int32_t>::min()) {
        Require(whole == std::numeric_limits<std::int32_t>::min(), "a small number saturates");
    } else {
        Require(whole == rounded, "a number in range is kept");
    }
    return 0;
}
