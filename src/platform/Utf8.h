#pragma once

// UTF-8, the program's text encoding, one character at a time.

#include <cstddef>
#include <string>
#include <string_view>

namespace skrivo::platform {

struct Utf8Char {
    char32_t codePoint = 0;
    // Bytes the character takes; 0 when the text does not start with a well-formed one.
    std::size_t length = 0;
};

// The character at the start of `text`. Overlong forms, UTF-16 surrogates, code points above
// U+10FFFF and cut-off sequences are not well-formed.
Utf8Char DecodeUtf8(std::string_view text);

// Appends `codePoint` (at most U+10FFFF, no surrogate) in UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace skrivo::platform
