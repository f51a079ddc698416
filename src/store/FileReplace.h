#pragma once

// Writing a whole file so that it is never seen half written, through a temporary file beside it,
// and the housekeeping that goes with those temporary files.

#include <cstdint>
#include <string>
#include <string_view>

namespace skrivo {

// Replaces the file at `path` by `bytes`: the bytes go to a temporary file beside it, which then
// takes its name. The old file stays whole on any failure. Throws DataFileError.
void ReplaceFile(const std::string& path, std::string_view bytes);

// ReplaceFile in steps, for a file too large to build in memory or one whose old self must be
// moved aside first: the bytes are written piece by piece to a temporary file beside `path`,
// which takes its name only at Commit. Dropped uncommitted, the temporary file is removed and
// `path` never changed. Every step throws DataFileError naming `path`.
class StagedFile {
public:
    explicit StagedFile(std::string path);
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    void Write(std::string_view bytes);
    // Puts the bytes on the disk, so that Commit has only the rename left that can fail.
    void Finish();
    // Gives the file `path`'s name, after Finish when that has not been called.
    void Commit();

private:
    [[noreturn]] void Fail(int error);

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    std::int64_t written_ = 0;
    bool committed_ = false;
};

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
