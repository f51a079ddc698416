#pragma once

// The launcher kick2's one pass: find DataDir, take the name out of the hand-off file and hand it
// to the desktop's opener. It shows no window of its own.

#include "platform/Platform.h"

#include <cstddef>
#include <string>

namespace skrivo {

// The longest single argument the system passes to a new program (MAX_ARG_STRLEN); a longer
// hand-off could never be opened and is dropped.
inline constexpr std::size_t LongestDocumentName = 128 * 1024 - 1;

// Resolves DataDir (creating its levels), reads and deletes "kick.dat" and, when it held a name,
// yields twice and hands the name on as one argument, leaving it in `document`. Fails when the
// desktop could not open it, saying why, so that the user can be told. A hand-off file that cannot
// be opened throws DataFileError; refused access goes through OpenDataFile's warning first.
platform::Result RunLauncher(platform::System& system, std::string& document);

} // namespace skrivo
