#pragma once

// The one way the program opens its data files (the record store, task files, the hand-off file):
// byte-addressed, read and write, shared, no lock, created empty when missing.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skrivo {

// A data file that could not be opened or used. `accessRefused` marks the access error for which
// the program shows its three-line warning. `reason` says why for the user; without one it is the
// system's text for `errorNumber`.
class DataFileError : public std::runtime_error {
public:
    DataFileError(std::string path, int errorNumber, bool accessRefused, std::string reason = {});
    const std::string& Path() const { return path_; }
    int ErrorNumber() const { return errorNumber_; }
    bool AccessRefused() const { return accessRefused_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string path_;
    int errorNumber_;
    bool accessRefused_;
    std::string reason_;
};

// Why a symbolic link in the data folder is refused, for DataFileError's reason.
std::string SymbolicLinkReason();

// The program's three-line warning for a data file refused by the system.
std::string DataFileWarningText();

// The three-line warning followed by the file it is about and the reason the system gave.
std::string RefusedFileText(const std::string& path, const std::string& reason);

// Called with the window title and DataFileWarningText() when access to a data file is refused.
// The program installs one that shows the message box and ends the program; if it returns,
// OpenDataFile throws DataFileError instead.
using AccessErrorHandler = std::function<void(const std::string& title, const std::string& text)>;
void SetAccessErrorHandler(AccessErrorHandler handler, std::string title);

// An open data file; closed when it goes out of scope. Positions are 0-based byte offsets.
class DataFile {
public:
    DataFile(DataFile&& other) noexcept;
    DataFile& operator=(DataFile&& other) noexcept;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    ~DataFile();

    std::int64_t Length() const;
    // Reads up to `count` bytes at `offset`; fewer at the end of the file.
    std::string Read(std::int64_t offset, std::int64_t count) const;
    std::string ReadAll() const;
    void Write(std::int64_t offset, std::string_view bytes);
    // Cuts the file to `length` bytes (or extends it with zero bytes).
    void Truncate(std::int64_t length);
    // Returns once what was written is on the disk.
    void Sync();
    void Close();

private:
    friend DataFile OpenDataFile(const std::string& path);
    DataFile(int fd, std::string path);
    int fd_ = -1;
    std::string path_;
};

// pwrite(2) of `count` bytes at `offset` to the descriptor `fd` of the file written as `path`, the
// way data files write: through the test seam of DataFileTesting.h when one is set. For files
// written beside the store that a full disk must fail the same way.
long WriteDataBytes(const std::string& path, int fd, const void* bytes, std::size_t count,
                    std::int64_t offset);

// An ordinary file opened for reading: its descriptor, which the caller closes, and its size as
// the opened file gave it.
struct RegularFile {
    int fd = -1;
    std::int64_t size = 0;
};

// Opens `path` for reading only, following a link (a file the user chose), without waiting: a
// FIFO cannot block the open. Anything but an ordinary file (a folder, a FIFO, a device, a
// socket) is refused, saying what it is. Throws DataFileError.
RegularFile OpenRegularFileForReading(const std::string& path);

// Every byte of the ordinary file at `path` (OpenRegularFileForReading), at most `limit` of them:
// a longer file is refused, also one that grows while it is read or whose size the system gives
// wrong. `kind` names what the file is for the reason ("a task file"). Throws DataFileError.
std::string ReadRegularFile(const std::string& path, std::int64_t limit, std::string_view kind);

// The reason ReadRegularFile refuses a file longer than `limit` bytes.
std::string TooLongReason(std::int64_t limit, std::string_view kind);

// Makes an existing regular file writable for its owner (errors ignored), then opens it for
// reading and writing, creating it empty when missing. A symbolic link is never followed nor
// changed: opening one fails with ELOOP, so that nothing outside the data folder is touched.
// Access refused: the handler above (with RefusedFileText), then DataFileError; any other
// failure: DataFileError.
DataFile OpenDataFile(const std::string& path);

} // namespace skrivo
