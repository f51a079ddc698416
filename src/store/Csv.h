#pragma once

// Records in and out as comma-separated values (RFC 4180): UTF-8, fields separated by ",", a field
// that holds ",", '"', CR or LF enclosed in '"' with '"' doubled, rows ending in CR LF. The reader
// is strict, since what it reads goes into the store: it accepts CR LF, LF or CR alone as row
// ends and a final row without one, and refuses text that is not UTF-8, a zero byte, a quote
// inside an unquoted field, text after a closing quote and a quote left open, saying where.

#include <cstddef>
#include <functional>
#include <optional>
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

// Reads CSV text handed over in pieces of any size and hands on each row as soon as it is whole,
// so that a large file never needs to be held whole, nor all of its rows at once. A piece may end
// anywhere, even inside a character or a row end.
class CsvReader {
public:
    // Called with each row, in order; false stops the reading.
    using RowHandler = std::function<bool(const CsvRow& row)>;

    // `skipByteOrderMark`: a UTF-8 byte order mark at the start, which some programs write, is not
    // part of the first field.
    explicit CsvReader(RowHandler onRow, bool skipByteOrderMark = false);

    // Reads the next piece of the text. False once a fault was found or the handler said stop.
    bool Feed(std::string_view piece);
    // The text has ended: ends its last row. False as Feed.
    bool Finish();

    // The first fault found; nullopt while there is none.
    const std::optional<CsvError>& Error() const { return error_; }
    // How many rows were handed on.
    std::size_t RowCount() const { return rows_; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    bool Read(std::string_view text, bool final);
    void EndField();
    bool EndRow();
    bool Fail(std::size_t line, const char* reason);

    RowHandler onRow_;
    bool skipByteOrderMark_;
    bool atStart_ = true;
    bool stopped_ = false;
    State state_ = State::FieldStart;
    // The last byte read ended a line with a CR: an LF right after it belongs to the same break.
    bool afterCr_ = false;
    // The row end was that CR: the LF after it ends no further row.
    bool rowEndedByCr_ = false;
    bool rowOpen_ = false;
    // The bytes at the end of the last piece that may begin a character cut by the piece's end.
    std::string carried_;
    CsvRow row_;
    std::string field_;
    std::size_t line_ = 1;
    std::size_t quoteLine_ = 1;
    std::size_t rows_ = 0;
    std::optional<CsvError> error_;
};

// The rows of `text`; an empty text has none, and a final row end starts no empty row.
std::variant<std::vector<CsvRow>, CsvError> ParseCsv(std::string_view text);

// The offset of the first byte of `text` that does not begin a well-formed UTF-8 character (no
// overlong forms, no surrogates); npos when there is none.
std::size_t FirstNonUtf8(std::string_view text);
bool IsUtf8(std::string_view text);

} // namespace skrivo
