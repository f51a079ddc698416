#include "store/KeptStore.h"

#include "store/DataFile.h"
#include "store/FileReplace.h"
#include "store/RecordStore.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace skrivo {

namespace {

constexpr const char* KeptStoreName = "Previous.Dat";
constexpr const char* KeptTaskName = "Previous.tsk";
constexpr std::int64_t ScanChunkBytes = 64 * 1024;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void RemoveFile(const std::string& path) {
    // Gone already is what was wanted.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw DataFileError(path, errno, false);
    }
}

// Atomic: `to` is either its old self or the whole of `from`, also after a crash.
void MoveFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw DataFileError(from, errno, false);
    }
}

// Makes the renames in `folder` last through a power failure. Best effort: the renames are
// already done, and a folder that cannot be synced loses nothing a process crash could.
void SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string KeptStorePath(const std::string& storePath) {
    return FolderOf(storePath) + KeptStoreName;
}

std::string KeptTaskPath(const std::string& storePath) {
    return FolderOf(storePath) + KeptTaskName;
}

bool HoldsData(const std::string& path) {
    if (!Exists(path)) {
        return false;
    }
    DataFile file = OpenDataFile(path);
    const std::int64_t length = file.Length();
    for (std::int64_t offset = 0; offset < length; offset += ScanChunkBytes) {
        const std::string chunk = file.Read(offset, ScanChunkBytes);
        if (chunk.find_first_not_of(' ') != std::string::npos) {
            return true;
        }
        if (chunk.empty()) {
            break; // the file shrank meanwhile
        }
    }
    file.Close();
    return false;
}

bool KeepOrRemoveStore(const std::string& storePath, std::string_view task) {
    if (!HoldsData(storePath)) {
        RemoveFile(storePath);
        return false;
    }
    // The task first: should the store's move fail or never happen, the store is still where it
    // was, and the next reset keeps it again with its task.
    const std::string taskPath = KeptTaskPath(storePath);
    if (task.empty()) {
        // Older records' task must never pass for this store's.
        RemoveFile(taskPath);
    } else {
        // Never seen half written, and a failure leaves the task kept before.
        ReplaceFile(taskPath, task);
    }
    MoveFile(storePath, KeptStorePath(storePath));
    SyncFolder(FolderOf(storePath));
    return true;
}

std::int64_t KeptRecordCount(const std::string& storePath, std::int64_t recordLength) {
    struct stat info {};
    if (recordLength <= 0 || ::stat(KeptStorePath(storePath).c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return 0;
    }
    return info.st_size / recordLength;
}

void RestoreKeptStore(RecordStore& store) {
    const std::string& storePath = store.Path();
    const std::string keptPath = KeptStorePath(storePath);
    const std::int64_t recordLength = store.RecordLength();
    if (recordLength <= 0) {
        throw DataFileError(keptPath, EINVAL, false);
    }
    if (HoldsData(storePath)) {
        throw DataFileError(storePath, EEXIST, false);
    }
    const std::int64_t count = KeptRecordCount(storePath, recordLength);
    if (count < 1) {
        throw DataFileError(keptPath, ENODATA, false);
    }
    if (count > std::numeric_limits<std::int32_t>::max()) {
        throw DataFileError(keptPath, EFBIG, false);
    }
    MoveFile(keptPath, storePath);
    SyncFolder(FolderOf(storePath));
    {
        // A tail shorter than a record is what is left of a blank record whose writing was cut
        // short; the records before it are whole.
        DataFile file = OpenDataFile(storePath);
        if (file.Length() != count * recordLength) {
            file.Truncate(count * recordLength);
        }
        file.Close();
    }
    store.TakeOverRecords(static_cast<std::int32_t>(count));
    // Without its records the task file means nothing; one left behind does no harm.
    (void)::unlink(KeptTaskPath(storePath).c_str());
}

} // namespace skrivo
