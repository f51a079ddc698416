#pragma once

// The texts of the main window's right-hand panel: the quick help for the control under the mouse
// and the data viewer's rendering of a stored field. Plain text with CR LF line breaks.

#include <optional>
#include <string>
#include <string_view>

namespace skrivo {

// The quick-help text of `key`; nullopt for a key without one (the empty key and "ff" among
// them).
std::optional<std::string> QuickHelpText(std::string_view key);

// Texts longer than this many characters are condensed to their two ends.
inline constexpr std::size_t ViewerWholeTextLimit = 300;
inline constexpr std::size_t ViewerKeptEnd = 150;

// What the data viewer shows for a stored value (trailing blanks already removed): "Empty" for
// nothing, the value itself up to ViewerWholeTextLimit characters, else the condensed form.
// Characters are counted in UTF-8, never bytes.
std::string ViewerText(std::string_view stored);

// The first and last ViewerKeptEnd characters joined by "....", then the line breaks of the kept
// parts flattened and two of the full stops turned into a paragraph break.
std::string CondenseLongText(std::string_view text);

// A CR LF text for a label: every CR LF pair, lone CR and lone LF becomes one "\n", so that a
// lone CR still breaks the line as the panel means it to.
std::string LabelLines(std::string_view text);

} // namespace skrivo
