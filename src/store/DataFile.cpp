#include "store/DataFile.h"

#include "store/DataFileTesting.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>
#include <utility>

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

ssize_t WriteCall(const std::string& path, int fd, const void* bytes, std::size_t count,
                  off_t offset) {
    if (WriteOverride()) {
        return WriteOverride()(path, fd, bytes, count, offset);
    }
    return ::pwrite(fd, bytes, count, offset);
}

std::string ErrorMessage(const std::string& path, int errorNumber) {
    return "Data file \"" + path + "\": " + std::system_category().message(errorNumber);
}

// The errors that mean the system refuses access to a file that is there; everything else
// (a missing folder, a full disk, a folder in place of the file) goes back to the caller.
bool IsAccessRefused(int errorNumber, bool pathExists) {
    return pathExists && (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS);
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

DataFileError::DataFileError(std::string path, int errorNumber, bool accessRefused)
    : std::runtime_error(ErrorMessage(path, errorNumber)), path_(std::move(path)),
      errorNumber_(errorNumber), accessRefused_(accessRefused) {}

std::string DataFileWarningText() {
    const std::string separator = "\r\n\r\n";
    return "Error - One of the program's data files cannot be opened !   " + separator +
           "Either another application has opened it or there is a fault in the Windows file "
           "locking system.    " +
           separator + "Please restart your computer.    ";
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
        throw DataFileError(path_, EBADF, false);
    }
    if (::fstat(fd_, &info) != 0) {
        throw DataFileError(path_, errno, false);
    }
    return info.st_size;
}

std::string DataFile::Read(std::int64_t offset, std::int64_t count) const {
    if (offset < 0 || count < 0) {
        throw DataFileError(path_, EINVAL, false);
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
            throw DataFileError(path_, errno, false);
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
        throw DataFileError(path_, EBADF, false);
    }
    if (offset < 0) {
        throw DataFileError(path_, EINVAL, false);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = WriteCall(path_, fd_, bytes.data() + done, bytes.size() - done,
                                      static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A write that did not happen is never passed off as done: the data would be lost.
            throw DataFileError(path_, errno, false);
        }
        done += static_cast<std::size_t>(put);
    }
}

void DataFile::Truncate(std::int64_t length) {
    if (fd_ < 0) {
        throw DataFileError(path_, EBADF, false);
    }
    if (length < 0) {
        throw DataFileError(path_, EINVAL, false);
    }
    int result = 0;
    do {
        result = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        throw DataFileError(path_, errno, false);
    }
}

void DataFile::Sync() {
    if (fd_ < 0) {
        throw DataFileError(path_, EBADF, false);
    }
    if (::fsync(fd_) != 0) {
        throw DataFileError(path_, errno, false);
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
        throw DataFileError(path_, errno, false);
    }
}

DataFile OpenDataFile(const std::string& path) {
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        // A read-only data file is made writable again; if that fails the open below says so.
        (void)::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }

    int fd = -1;
    do {
        fd = OpenCall(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        return DataFile(fd, path);
    }

    const int errorNumber = errno;
    const bool refused = IsAccessRefused(errorNumber, exists);
    if (refused && AccessError().handler) {
        // The program's handler shows the warning and ends the program; a handler that returns
        // (tests) leaves the failure to the exception below.
        AccessError().handler(AccessError().title, DataFileWarningText());
    }
    throw DataFileError(path, errorNumber, refused);
}

} // namespace skrivo
