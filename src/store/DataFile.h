#pragma once

// The one way the program opens its data files (the record store, task files, the hand-off file):
// byte-addressed, read and write, shared, no lock, created empty when missing.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skrivo {

// A data file that could not be opened or used. Its kind says what went wrong, so that callers
// decide by the kind, never by an error number; `reason` says why for the user.
class DataFileError : public std::runtime_error {
public:
    enum class Kind {
        // The system refused an operation; ErrorNumber() says which way (a full disk: DiskFull).
        SystemError,
        // The system refused access to a file that is there: the program shows its three-line
        // warning. ErrorNumber() is the system's.
        AccessRefused,
        // A symbolic link where Skrivo keeps only ordinary files.
        SymbolicLink,
        // A folder, a FIFO, a device or a socket where a file was wanted.
        NotOrdinaryFile,
        // More than the reader takes or the store can count.
        TooLarge,
        // A record or field position that does not fit in 64 bits.
        OutOfRange,
        // A request the store cannot carry out: no record shape, a negative position, taking away
        // the only record.
        InvalidRequest,
        // Another program changed the store's size while Skrivo used it: nothing more may be
        // written to it, not even to cut it back.
        SizeChangedByAnotherProgram,
        // A file changed between two readings of it.
        ChangedWhileRead,
        // An import without a record.
        NothingToImport,
        // The store holds data that a restore would lose.
        StoreHoldsData,
        // The kept records hold no record to restore.
        NothingKept,
    };

    // A failure the system reported with `errorNumber`; without a reason, the system's text for it.
    DataFileError(std::string path, int errorNumber, std::string reason = {});
    // A failure of `kind` other than SystemError and AccessRefused.
    DataFileError(std::string path, Kind kind, std::string reason = {});
    // Access to the file at `path` refused by the system with `errorNumber`.
    static DataFileError Refused(std::string path, int errorNumber, std::string reason);

    const std::string& Path() const { return path_; }
    Kind ErrorKind() const { return kind_; }
    // The system's error number for SystemError and AccessRefused; 0 for the other kinds.
    int ErrorNumber() const { return errorNumber_; }
    bool AccessRefused() const { return kind_ == Kind::AccessRefused; }
    // The disk (or the user's quota on it) is full: freeing space helps.
    bool DiskFull() const;
    const std::string& Reason() const { return reason_; }

private:
    DataFileError(std::string path, Kind kind, int errorNumber, std::string reason);

    std::string path_;
    Kind kind_;
    int errorNumber_;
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
// changed: opening one is refused (SymbolicLink), so that nothing outside the data folder is
// touched.
// Access refused: the handler above (with RefusedFileText), then DataFileError; any other
// failure: DataFileError.
DataFile OpenDataFile(const std::string& path);

} // namespace skrivo
