#include "store/FileReplace.h"

#include "store/DataFile.h"
#include "store/DataFileTesting.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

void ReplaceFile(const std::string& path, std::string_view bytes) {
    std::string temporary;
    const int fd = CreateIn(FolderOf(path), temporary);
    if (fd < 0) {
        throw DataFileError(path, errno, false);
    }
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw DataFileError(path, error, false);
    };
    // mkostemp makes the file private; a task file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        fail(errno);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long put = testing::WriteThroughSeam(
            path, fd, bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(fd) != 0) {
        fail(errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw DataFileError(path, error, false);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw DataFileError(path, error, false);
    }
}

} // namespace skrivo
