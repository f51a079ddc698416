#include "store/FileReplace.h"

#include "store/DataFile.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace skrivo {

namespace {

// Hidden, so that a file dialog does not offer it; "XXXXXX" is filled in by mkostemp.
constexpr std::string_view TemporaryPrefix = ".skrivo-";
constexpr std::string_view TemporarySuffix = "XXXXXX";

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A temporary file in `folder` (without a trailing "/"), open for writing; its name is left in
// `temporary`.
int CreateIn(const std::string& folder, std::string& temporary) {
    temporary = folder + "/" + std::string(TemporaryPrefix) + std::string(TemporarySuffix);
    return ::mkostemp(temporary.data(), O_CLOEXEC);
}

// Whether `name` is one that CreateIn gives.
bool IsTemporaryName(std::string_view name) {
    return name.size() == TemporaryPrefix.size() + TemporarySuffix.size() &&
           name.starts_with(TemporaryPrefix);
}

int Probe(const std::string& folder) {
    std::string probe;
    const int fd = CreateIn(folder, probe);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

} // namespace

int CheckWritable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    return Probe(FolderOf(path));
}

int FolderTakesFiles(const std::string& folder) {
    std::string name = folder;
    while (name.size() > 1 && name.ends_with('/')) {
        name.pop_back();
    }
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    return Probe(name);
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return;
    }
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!IsTemporaryName(name)) {
            continue;
        }
        struct stat info {};
        // Only plain files of our own making; a link or folder of that name is left alone.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            (void)::unlinkat(dirFd, entry->d_name, 0);
        }
    }
}

StagedFile::StagedFile(std::string path) : path_(std::move(path)) {
    fd_ = CreateIn(FolderOf(path_), temporary_);
    if (fd_ < 0) {
        throw DataFileError(path_, errno);
    }
    // mkostemp makes the file private; the file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) {
        Fail(errno);
    }
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_) {
        ::unlink(temporary_.c_str());
    }
}

void StagedFile::Fail(int error) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ::unlink(temporary_.c_str());
    committed_ = true; // nothing left to remove
    throw DataFileError(path_, error);
}

void StagedFile::Write(std::string_view bytes) {
    if (fd_ < 0 || committed_) {
        throw DataFileError(path_, EBADF);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long put =
            WriteDataBytes(path_, fd_, bytes.data() + done, bytes.size() - done, written_);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(errno);
        }
        done += static_cast<std::size_t>(put);
        written_ += put;
    }
}

void StagedFile::Finish() {
    if (fd_ < 0) {
        return;
    }
    if (::fsync(fd_) != 0) {
        Fail(errno);
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        Fail(errno);
    }
}

void StagedFile::Commit() {
    if (committed_) {
        throw DataFileError(path_, EBADF);
    }
    Finish();
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        Fail(errno);
    }
    committed_ = true;
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
    StagedFile file(path);
    file.Write(bytes);
    file.Commit();
}

} // namespace skrivo
