#pragma once

// Opening a document with the desktop's own handler. The main program never opens documents
// itself: it writes the name into the hand-off file "kick.dat" in DataDir and starts the launcher
// kick2 from its program folder, which reads and deletes the file and hands the name on.

#include "platform/Platform.h"
#include "store/DataFolders.h"

#include <string>
#include <string_view>

namespace skrivo {

inline constexpr std::string_view HandOffFileName = "kick.dat";
inline constexpr std::string_view LauncherFileName = "kick2";

// DataDir + "kick.dat".
std::string HandOffPath(std::string_view dataDir);

// Replaces the hand-off file with one holding exactly `document`, then starts the launcher
// without waiting. Fails when the hand-off file cannot be written (and starts nothing; a file the
// system refuses goes through OpenDataFile's warning first) or the launcher cannot be started;
// the detail says what went wrong, as a sentence that can follow the document's name.
platform::Result OpenDocument(const DataFolders& folders, platform::System& system,
                              const std::string& document);

} // namespace skrivo
