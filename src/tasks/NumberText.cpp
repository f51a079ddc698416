#include "tasks/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace skrivo {

namespace {

bool IsSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The text with every skipped character removed, so that the reader below sees the characters
// that matter one after the other.
std::string Compact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!IsSkipped(c)) {
            out += c;
        }
    }
    return out;
}

double ReadRadix(std::string_view digits, int radix) {
    double value = 0;
    for (char c : digits) {
        int d = HexValue(c);
        if (d < 0 || d >= radix) {
            break;
        }
        value = value * radix + d;
    }
    return value;
}

// Beyond this many places (plus the mantissa's own length) any double has overflowed or
// underflowed; capping keeps the exponent within range of a long and short for from_chars.
constexpr long kExponentCap = 100000;

double ReadDecimal(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::string mantissa;
    std::size_t intDigits = 0;
    bool anyDigit = false;
    while (i < s.size() && IsDigit(s[i])) {
        mantissa += s[i++];
        ++intDigits;
        anyDigit = true;
    }
    if (i < s.size() && s[i] == '.') {
        mantissa += s[i++];
        while (i < s.size() && IsDigit(s[i])) {
            mantissa += s[i++];
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return 0;
    }
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            negativeExponent = s[j] == '-';
            ++j;
        }
        const long cap = kExponentCap + static_cast<long>(mantissa.size());
        while (j < s.size() && IsDigit(s[j])) {
            if (exponent < cap) {
                exponent = exponent * 10 + (s[j] - '0');
            }
            ++j;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    std::string number = mantissa + "e" + std::to_string(exponent);
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Overflow or underflow: decide by the position of the first significant digit.
        std::size_t firstSignificant = mantissa.find_first_not_of("0.");
        long magnitude = exponent;
        if (firstSignificant == std::string::npos) {
            value = 0;
        } else {
            long position = static_cast<long>(firstSignificant);
            magnitude += position < static_cast<long>(intDigits)
                             ? static_cast<long>(intDigits) - position
                             : static_cast<long>(intDigits) - position + 1;
            value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    return negative ? -value : value;
}

} // namespace

double ReadNumber(std::string_view text) {
    std::string s = Compact(text);
    if (s.size() >= 2 && s[0] == '&') {
        char prefix = s[1];
        if (prefix == 'H' || prefix == 'h') {
            return ReadRadix(std::string_view(s).substr(2), 16);
        }
        if (prefix == 'O' || prefix == 'o') {
            return ReadRadix(std::string_view(s).substr(2), 8);
        }
        return 0;
    }
    return ReadDecimal(s);
}

double RoundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return value;
    }
    double floor = std::floor(value);
    double fraction = value - floor;
    if (fraction > 0.5) {
        return floor + 1;
    }
    if (fraction < 0.5) {
        return floor;
    }
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

std::int32_t RoundToInt32(double value) {
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(value)) {
        return 0;
    }
    double rounded = RoundHalfEven(value);
    if (rounded <= low) {
        return low;
    }
    if (rounded >= high) {
        return high;
    }
    return static_cast<std::int32_t>(rounded);
}

std::int32_t ReadWholeNumber(std::string_view text) {
    return RoundToInt32(ReadNumber(text));
}

} // namespace skrivo
