#pragma once

// Records in and out as comma-separated values (RFC 4180): UTF-8, fields separated by ",", a field
// that holds ",", '"', CR or LF enclosed in '"' with '"' doubled, rows ending in CR LF. The reader
// is strict, since what it reads goes into the store: it accepts LF or CR LF row ends and a final
// row without one, and refuses text that is not UTF-8, a quote inside an unquoted field, text after
// a closing quote and a quote left open, saying where.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace skrivo {

using CsvRow = std::vector<std::string>;

std::string FormatCsv(const std::vector<CsvRow>& rows);

struct CsvError {
    std::size_t line = 0; // 1-based line of the text where the fault is
    // 1-based row and field of the CSV where the fault is: a row may span lines.
    std::size_t row = 0;
    std::size_t column = 0;
    std::string reason;
};

// The rows of `text`; an empty text has none, and a final row end starts no empty row.
std::variant<std::vector<CsvRow>, CsvError> ParseCsv(std::string_view text);

// The offset of the first byte of `text` that does not begin a well-formed UTF-8 character (no
// overlong forms, no surrogates); npos when there is none.
std::size_t FirstNonUtf8(std::string_view text);
bool IsUtf8(std::string_view text);

} // namespace skrivo
