#pragma once

// Text helpers of the task file: line splitting, the byte scrambling of the file, file titles.

#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

// Splits text into lines: a CR ends a line, an LF is dropped wherever it stands. CR LF is one
// break, a lone CR breaks too, a lone LF does not. The result has at least one (empty) line.
std::vector<std::string> SplitLines(std::string_view text);

// Removes empty lines from the end, but never the first line.
void DropTrailingEmptyLines(std::vector<std::string>& lines);

// Replaces every byte b in 1..255 by 256 - b. Its own inverse: task files are stored this way and
// read back through the same call. Byte 0 has no counterpart and is left as it is.
std::string ScrambleText(std::string_view text);

// The part of a path after its last "/"; the whole path when it has none, "" when it ends in "/".
std::string FileTitle(std::string_view path);

// The maximum field length as the task editor writes it into line 2 of a task file: the box's
// text before its first CR, without LFs and without blanks around it. A line break pasted into
// the box would otherwise add task lines that the editor never checked.
std::string FieldLengthLine(std::string_view fieldLengthText);

// The text without its trailing blanks (only 0x20; tabs stay).
std::string_view TrimTrailingBlanks(std::string_view text);

} // namespace skrivo
