#pragma once

// Text between the program and the X server. Line ends: the selection carries LF, the program and
// the spreadsheets it drives CR LF; both backends convert the same way. Encodings: what the
// server carries as STRING is Latin-1.

#include <optional>
#include <string>
#include <string_view>

namespace skrivo::platform {

// A text read from the selection: every LF not already after a CR gains one.
std::string LfToCrLf(std::string_view text);

// A text put on the selection: every CR LF becomes LF; a lone CR stays.
std::string CrLfToLf(std::string_view text);

// Text of the type STRING (a selection, a window's WM_NAME) is Latin-1; the program works in
// UTF-8.
std::string Latin1ToUtf8(std::string_view text);

// The text as Latin-1; nullopt when it holds a character that Latin-1 lacks, or bytes that are
// not UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view text);

} // namespace skrivo::platform
