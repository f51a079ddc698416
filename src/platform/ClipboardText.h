#pragma once

// Line ends between the program and the X selection: the selection carries LF, the program and
// the spreadsheets it drives CR LF. Both backends convert the same way.

#include <string>
#include <string_view>

namespace skrivo::platform {

// A text read from the selection: every LF not already after a CR gains one.
std::string LfToCrLf(std::string_view text);

// A text put on the selection: every CR LF becomes LF; a lone CR stays.
std::string CrLfToLf(std::string_view text);

} // namespace skrivo::platform
