#include "store/Csv.h"

#include "platform/Utf8.h"

#include <utility>

namespace skrivo {

namespace {

bool NeedsQuotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// An ASCII byte that means nothing to the reader but text of a field.
bool IsPlainText(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && byte != ',' && byte != '"' && byte != '\r' && byte != '\n' &&
           byte != '\0';
}

} // namespace

std::string FormatCsv(const std::vector<CsvRow>& rows) {
    std::string out;
    for (const CsvRow& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            const std::string& field = row[i];
            if (!NeedsQuotes(field)) {
                out += field;
                continue;
            }
            out += '"';
            for (char c : field) {
                out += c;
                if (c == '"') {
                    out += '"';
                }
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

std::size_t FirstNonUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = platform::DecodeUtf8(text.substr(i)).length;
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

bool IsUtf8(std::string_view text) {
    return FirstNonUtf8(text) == std::string_view::npos;
}

CsvReader::CsvReader(RowHandler onRow, bool skipByteOrderMark)
    : onRow_(std::move(onRow)), skipByteOrderMark_(skipByteOrderMark) {}

bool CsvReader::Fail(std::size_t line, const char* reason) {
    error_ = CsvError{line, rows_ + 1, row_.size() + 1, reason};
    stopped_ = true;
    return false;
}

void CsvReader::EndField() {
    row_.push_back(std::move(field_));
    field_.clear();
    state_ = State::FieldStart;
    rowOpen_ = true;
}

bool CsvReader::EndRow() {
    EndField();
    rowOpen_ = false;
    ++rows_;
    const bool goOn = onRow_(row_);
    row_.clear();
    stopped_ = !goOn;
    return goOn;
}

bool CsvReader::Feed(std::string_view piece) {
    if (stopped_) {
        return false;
    }
    if (carried_.empty()) {
        return Read(piece, false);
    }
    // Rare: only where a piece ended inside a character or the byte order mark.
    std::string joined = std::exchange(carried_, {});
    joined.append(piece);
    return Read(joined, false);
}

bool CsvReader::Finish() {
    if (stopped_) {
        return false;
    }
    if (!carried_.empty() && !Read(std::exchange(carried_, {}), true)) {
        return false;
    }
    if (atStart_) {
        atStart_ = false;
    }
    if (state_ == State::Quoted) {
        return Fail(quoteLine_, "a quoted field is never closed");
    }
    return !rowOpen_ || EndRow();
}

bool CsvReader::Read(std::string_view text, bool final) {
    constexpr const char* NotUtf8 = "the text is not UTF-8";
    const std::size_t n = text.size();
    std::size_t i = 0;
    if (atStart_ && n > 0) {
        if (skipByteOrderMark_) {
            if (!final && n < ByteOrderMark.size() && ByteOrderMark.starts_with(text)) {
                carried_.assign(text);
                return true;
            }
            if (text.starts_with(ByteOrderMark)) {
                i = ByteOrderMark.size();
            }
        }
        atStart_ = false;
    }
    while (i < n) {
        const char c = text[i];
        const bool crBefore = std::exchange(afterCr_, false);
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = platform::DecodeUtf8(text.substr(i)).length;
            if (length == 0) {
                if (!final && n - i < 4) {
                    carried_.assign(text.substr(i)); // maybe a character the next piece ends
                    return true;
                }
                return Fail(line_, NotUtf8);
            }
            if (state_ == State::QuoteInQuoted) {
                return Fail(line_, "text follows a closing quote");
            }
            if (state_ == State::FieldStart) {
                state_ = State::Unquoted;
            }
            rowOpen_ = true;
            field_.append(text.substr(i, length));
            i += length;
            continue;
        }
        if ((state_ == State::Unquoted || state_ == State::Quoted) && IsPlainText(c)) {
            // The common case, taken a run at a time.
            std::size_t end = i + 1;
            while (end < n && IsPlainText(text[end])) {
                ++end;
            }
            field_.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        ++i;
        if (c == '\n' && crBefore) {
            // The LF of a CR LF: the CR ended the line, and the row when it was outside quotes.
            if (state_ == State::Quoted) {
                field_ += c;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++line_;
            afterCr_ = c == '\r';
            if (state_ == State::Quoted) {
                field_ += c;
            } else if (!EndRow()) {
                return false;
            }
            continue;
        }
        if (c == '\0') {
            return Fail(line_, "the value holds a zero byte, which is not text");
        }
        rowOpen_ = true;
        switch (state_) {
        case State::FieldStart:
            if (c == '"') {
                state_ = State::Quoted;
                quoteLine_ = line_;
            } else if (c == ',') {
                EndField();
            } else {
                state_ = State::Unquoted;
                field_ += c;
            }
            break;
        case State::Unquoted:
            if (c == '"') {
                return Fail(line_, "a quote stands inside a field that is not quoted");
            }
            if (c == ',') {
                EndField();
            } else {
                field_ += c;
            }
            break;
        case State::Quoted:
            if (c == '"') {
                state_ = State::QuoteInQuoted;
            } else {
                field_ += c;
            }
            break;
        case State::QuoteInQuoted:
            if (c == '"') {
                field_ += c;
                state_ = State::Quoted;
            } else if (c == ',') {
                EndField();
            } else {
                return Fail(line_, "text follows a closing quote");
            }
            break;
        }
    }
    return true;
}

std::variant<std::vector<CsvRow>, CsvError> ParseCsv(std::string_view text) {
    std::vector<CsvRow> rows;
    CsvReader reader([&rows](const CsvRow& row) {
        rows.push_back(row);
        return true;
    });
    if (!reader.Feed(text) || !reader.Finish()) {
        return *reader.Error();
    }
    return rows;
}

} // namespace skrivo
