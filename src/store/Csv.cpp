#include "store/Csv.h"

#include "platform/Utf8.h"

#include <utility>

namespace skrivo {

namespace {

bool NeedsQuotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

// The line of the text at which byte `at` stands.
std::size_t LineAt(std::string_view text, std::size_t at) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
        }
    }
    return line;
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

std::variant<std::vector<CsvRow>, CsvError> ParseCsv(std::string_view text) {
    // Checked as the parser reaches it, so that the fault can be placed in its row and field.
    const std::size_t firstBad = FirstNonUtf8(text);
    const std::size_t n = text.size();
    // The length of a row end at `at`: LF or CR LF; 0 for anything else.
    auto rowEnd = [&](std::size_t at) -> std::size_t {
        if (at < n && text[at] == '\n') {
            return 1;
        }
        return at + 1 < n && text[at] == '\r' && text[at + 1] == '\n' ? 2 : 0;
    };
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    auto error = [&](std::size_t at, const char* reason) {
        return CsvError{LineAt(text, at), rows.size() + 1, row.size() + 1, reason};
    };
    constexpr const char* NotUtf8 = "the text is not UTF-8";
    bool rowOpen = false;
    std::size_t fieldStart = 0;
    std::size_t i = 0;
    while (i < n) {
        rowOpen = true;
        if (text[i] == '"' && i == fieldStart) {
            const std::size_t opened = i++;
            for (;;) {
                if (i >= n) {
                    return error(opened, "a quoted field is never closed");
                }
                if (i == firstBad) {
                    return error(i, NotUtf8);
                }
                if (text[i] != '"') {
                    field += text[i++];
                } else if (i + 1 < n && text[i + 1] == '"') {
                    field += '"';
                    i += 2;
                } else {
                    ++i;
                    break;
                }
            }
            if (i < n && text[i] != ',' && rowEnd(i) == 0) {
                return error(i, "text follows a closing quote");
            }
        } else if (text[i] == ',') {
            row.push_back(std::exchange(field, {}));
            fieldStart = ++i;
        } else if (const std::size_t end = rowEnd(i); end > 0) {
            row.push_back(std::exchange(field, {}));
            rows.push_back(std::exchange(row, {}));
            rowOpen = false;
            fieldStart = i += end;
        } else if (text[i] == '"') {
            return error(i, "a quote stands inside a field that is not quoted");
        } else if (i == firstBad) {
            return error(i, NotUtf8);
        } else {
            field += text[i++];
        }
    }
    if (rowOpen) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace skrivo
