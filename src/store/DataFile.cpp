#include "store/DataFile.h"

#include "store/DataFileTesting.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

// Offsets past 2 GiB must never wrap; pread/pwrite take off_t directly.
static_assert(sizeof(off_t) == 8, "data files need 64-bit file offsets");

namespace skrivo {

namespace {

struct AccessErrorSetting {
    AccessErrorHandler handler;
    std::string title = "Skrivo";
};

AccessErrorSetting& AccessError() {
    static AccessErrorSetting setting;
    return setting;
}

testing::OpenFunction& OpenOverride() {
    static testing::OpenFunction open;
    return open;
}

int OpenCall(const char* path, int flags, mode_t mode) {
    if (OpenOverride()) {
        return OpenOverride()(path, flags, mode);
    }
    return ::open(path, flags, mode);
}

testing::WriteFunction& WriteOverride() {
    static testing::WriteFunction write;
    return write;
}

std::string ErrorMessage(const std::string& path, const std::string& reason) {
    return "Data file \"" + path + "\": " + reason;
}

std::string SystemText(int errorNumber) {
    return std::generic_category().message(errorNumber);
}

// A kind's reason when the thrower gives none: the system's words for the nearest condition, which
// is what users have always been shown for it.
std::string DefaultReason(DataFileError::Kind kind) {
    using Kind = DataFileError::Kind;
    switch (kind) {
    case Kind::SystemError:
    case Kind::AccessRefused:
        break;
    case Kind::SymbolicLink:
        return SystemText(ELOOP);
    case Kind::NotOrdinaryFile:
        return SystemText(EINVAL);
    case Kind::TooLarge:
        return SystemText(EFBIG);
    case Kind::OutOfRange:
        return SystemText(EOVERFLOW);
    case Kind::InvalidRequest:
        return SystemText(EINVAL);
    case Kind::SizeChangedByAnotherProgram:
        return SystemText(ESTALE);
    case Kind::ChangedWhileRead:
        return SystemText(EIO);
    case Kind::NothingToImport:
    case Kind::NothingKept:
        return SystemText(ENODATA);
    case Kind::StoreHoldsData:
        return SystemText(EEXIST);
    }
    return SystemText(EIO);
}

std::string OwnerName(uid_t owner) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        return found->pw_name;
    }
    return "user " + std::to_string(owner);
}

// The reason an existing file was refused, naming its owner when it is not ours: a store left
// by another user cannot be made writable, and only that user (or the administrator) can help.
std::string RefusedReason(int errorNumber, const struct stat& info) {
    std::string reason = SystemText(errorNumber);
    if (errorNumber != EROFS && info.st_uid != ::geteuid()) {
        reason += ": the file belongs to " + OwnerName(info.st_uid) +
                  ", and Skrivo may not make it writable";
    }
    return reason;
}

// The errors that mean the system refuses access to a file that is there; everything else
// (a missing folder, a full disk, a folder in place of the file) goes back to the caller.
bool IsAccessRefused(int errorNumber, bool pathExists) {
    return pathExists && (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS);
}

// What a file that is not an ordinary one is, for a reason shown to the user.
std::string KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe (FIFO)";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not an ordinary file";
}

} // namespace

namespace testing {

void SetOpenFunctionForTesting(OpenFunction open) {
    OpenOverride() = std::move(open);
}

void SetWriteFunctionForTesting(WriteFunction write) {
    WriteOverride() = std::move(write);
}

} // namespace testing

long WriteDataBytes(const std::string& path, int fd, const void* bytes, std::size_t count,
                    std::int64_t offset) {
    if (WriteOverride()) {
        return WriteOverride()(path, fd, bytes, count, offset);
    }
    return ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
}

DataFileError::DataFileError(std::string path, Kind kind, int errorNumber, std::string reason)
    : std::runtime_error(ErrorMessage(path, reason)), path_(std::move(path)), kind_(kind),
      errorNumber_(errorNumber), reason_(std::move(reason)) {}

DataFileError::DataFileError(std::string path, int errorNumber, std::string reason)
    : DataFileError(std::move(path), Kind::SystemError, errorNumber,
                    reason.empty() ? SystemText(errorNumber) : std::move(reason)) {}

DataFileError::DataFileError(std::string path, Kind kind, std::string reason)
    : DataFileError(std::move(path), kind, 0,
                    reason.empty() ? DefaultReason(kind) : std::move(reason)) {}

DataFileError DataFileError::Refused(std::string path, int errorNumber, std::string reason) {
    return {std::move(path), Kind::AccessRefused, errorNumber, std::move(reason)};
}

bool DataFileError::DiskFull() const {
    return kind_ == Kind::SystemError && (errorNumber_ == ENOSPC || errorNumber_ == EDQUOT);
}

std::string SymbolicLinkReason() {
    return "it is a symbolic link; Skrivo keeps only ordinary files in its data folder and "
           "neither follows nor changes links there";
}

std::string DataFileWarningText() {
    const std::string separator = "\r\n\r\n";
    return "Error - One of the program's data files cannot be opened !   " + separator +
           "Either another application has opened it or there is a fault in the Windows file "
           "locking system.    " +
           separator + "Please restart your computer.    ";
}

std::string RefusedFileText(const std::string& path, const std::string& reason) {
    return DataFileWarningText() + "\r\n\r\nFile: " + path + "\r\nReason: " + reason;
}

void SetAccessErrorHandler(AccessErrorHandler handler, std::string title) {
    AccessError().handler = std::move(handler);
    AccessError().title = std::move(title);
}

DataFile::DataFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

DataFile::DataFile(DataFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

DataFile::~DataFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::int64_t DataFile::Length() const {
    struct stat info {};
    if (fd_ < 0) {
        throw DataFileError(path_, EBADF);
    }
    if (::fstat(fd_, &info) != 0) {
        throw DataFileError(path_, errno);
    }
    return info.st_size;
}

std::string DataFile::Read(std::int64_t offset, std::int64_t count) const {
    if (offset < 0 || count < 0) {
        throw DataFileError(path_, DataFileError::Kind::InvalidRequest);
    }
    // Size the buffer by what the file holds, not by what was asked for.
    const std::int64_t available = Length() - offset;
    const std::int64_t wanted = std::min(count, std::max<std::int64_t>(available, 0));
    std::string bytes(static_cast<std::size_t>(wanted), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw DataFileError(path_, errno);
        }
        if (got == 0) {
            break; // the file shrank meanwhile
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::string DataFile::ReadAll() const {
    return Read(0, Length());
}

void DataFile::Write(std::int64_t offset, std::string_view bytes) {
    if (fd_ < 0) {
        throw DataFileError(path_, EBADF);
    }
    if (offset < 0) {
        throw DataFileError(path_, DataFileError::Kind::InvalidRequest);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = WriteDataBytes(path_, fd_, bytes.data() + done, bytes.size() - done,
                                           static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A write that did not happen is never passed off as done: the data would be lost.
            throw DataFileError(path_, errno);
        }
        done += static_cast<std::size_t>(put);
    }
}

void DataFile::Truncate(std::int64_t length) {
    if (fd_ < 0) {
        throw DataFileError(path_, EBADF);
    }
    if (length < 0) {
        throw DataFileError(path_, DataFileError::Kind::InvalidRequest);
    }
    int result = 0;
    do {
        result = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        throw DataFileError(path_, errno);
    }
}

void DataFile::Sync() {
    if (fd_ < 0) {
        throw DataFileError(path_, EBADF);
    }
    if (::fsync(fd_) != 0) {
        throw DataFileError(path_, errno);
    }
}

void DataFile::Close() {
    if (fd_ < 0) {
        return;
    }
    const int fd = std::exchange(fd_, -1);
    // close() may be where a delayed write error shows (network file systems); EINTR still
    // closes the descriptor on Linux and must not be retried.
    if (::close(fd) != 0 && errno != EINTR) {
        throw DataFileError(path_, errno);
    }
}

RegularFile OpenRegularFileForReading(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw DataFileError(path, errno);
    }
    // Asked of the file opened, so that nothing can take its place between the check and the
    // reads.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int errorNumber = errno;
        ::close(fd);
        throw DataFileError(path, errorNumber);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw DataFileError(path, DataFileError::Kind::NotOrdinaryFile,
                            "it is " + KindOfFile(info.st_mode) +
                                ", not an ordinary file, and Skrivo reads only ordinary files");
    }
    return {fd, static_cast<std::int64_t>(info.st_size)};
}

std::string TooLongReason(std::int64_t limit, std::string_view kind) {
    return "it holds more than " + std::to_string(limit) + " bytes, more than " +
           std::string(kind) + " may hold";
}

std::string ReadRegularFile(const std::string& path, std::int64_t limit, std::string_view kind) {
    const RegularFile file = OpenRegularFileForReading(path);
    const int fd = file.fd;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (file.size > limit) {
        throw DataFileError(path, DataFileError::Kind::TooLarge, TooLongReason(limit, kind));
    }
    // Read up to one byte past the bound, whatever the size said, so that a file that does not
    // end where its size said is still refused.
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw DataFileError(path, errno);
        }
        if (got == 0) {
            return bytes;
        }
        if (static_cast<std::int64_t>(bytes.size()) + got > limit) {
            throw DataFileError(path, DataFileError::Kind::TooLarge, TooLongReason(limit, kind));
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

DataFile OpenDataFile(const std::string& path) {
    struct stat info {};
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        // Following it would change or create a file outside the data folder.
        throw DataFileError(path, DataFileError::Kind::SymbolicLink, SymbolicLinkReason());
    }
    if (exists && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        // A read-only data file is made writable again; if that fails the open below says so.
        // Never through a link that took the file's place meanwhile.
        (void)::fchmodat(AT_FDCWD, path.c_str(), (info.st_mode & 07777) | S_IWUSR,
                         AT_SYMLINK_NOFOLLOW);
    }

    int fd = -1;
    do {
        fd = OpenCall(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        return DataFile(fd, path);
    }

    const int errorNumber = errno;
    const bool refused = IsAccessRefused(errorNumber, exists);
    if (!refused) {
        throw DataFileError(path, errorNumber);
    }
    const std::string reason = RefusedReason(errorNumber, info);
    if (AccessError().handler) {
        // The program's handler shows the warning and ends the program; a handler that returns
        // (tests) leaves the failure to the exception below.
        AccessError().handler(AccessError().title, RefusedFileText(path, reason));
    }
    throw DataFileError::Refused(path, errorNumber, reason);
}

} // namespace skrivo
