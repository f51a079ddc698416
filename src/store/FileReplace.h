#pragma once

// Writing a whole file so that it is never seen half written, through a temporary file beside it,
// and the housekeeping that goes with those temporary files.

#include <string>
#include <string_view>

namespace skrivo {

// Replaces the file at `path` by `bytes`: the bytes go to a temporary file beside it, which then
// takes its name. The old file stays whole on any failure. Throws DataFileError.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Can a file named `path` be written? Its folder must take a new file, and `path` must not be a
// folder or another special file. Returns 0 or the error number.
int CheckWritable(const std::string& path);

// Does `folder` (ending in "/") exist and take new files? Returns 0 or the error number.
int FolderTakesFiles(const std::string& folder);

// Removes the temporary files that ReplaceFile leaves in `folder` (ending in "/") when the
// program is killed while it writes. Only call it while no copy of the program can be writing
// there. Errors are ignored.
void RemoveStaleTemporaryFiles(const std::string& folder);

} // namespace skrivo
