#include "store/KeptStore.h"

#include "store/DataFile.h"
#include "store/FileReplace.h"
#include "store/RecordStore.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace skrivo {

namespace {

constexpr std::string_view KeptPrefix = "Previous.";
constexpr std::string_view KeptStoreSuffix = "Dat";
constexpr std::string_view KeptTaskSuffix = "tsk";
constexpr const char* StoreTaskName = "Main.tsk";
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
        throw DataFileError(path, errno);
    }
}

// Atomic: `to` is either its old self or the whole of `from`, also after a crash.
void MoveFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw DataFileError(from, errno);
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

// The number of the pair whose records file is called `name`; nullopt for any other name.
std::optional<int> GenerationNumber(std::string_view name) {
    if (!name.starts_with(KeptPrefix) || !name.ends_with(KeptStoreSuffix)) {
        return std::nullopt;
    }
    name.remove_prefix(KeptPrefix.size());
    name.remove_suffix(KeptStoreSuffix.size());
    if (name.empty()) {
        return 1;
    }
    // "2." and up, written without leading zeros, so that each number has one name.
    if (!name.ends_with('.') || name.front() == '0') {
        return std::nullopt;
    }
    name.remove_suffix(1);
    int number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || number < 2) {
        return std::nullopt;
    }
    return number;
}

// The task file a keep labels the store's records with: the store's own, when it has one that
// can be read, otherwise `task`.
std::string StoreTask(const std::string& storePath, std::string_view task) {
    const std::string own = StoreTaskPath(storePath);
    struct stat info {};
    if (::lstat(own.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        try {
            DataFile file = OpenDataFile(own);
            std::string bytes = file.ReadAll();
            file.Close();
            if (!bytes.empty()) {
                return bytes;
            }
        } catch (const DataFileError&) {
            // The task given is the best guess left.
        }
    }
    return std::string(task);
}

} // namespace

std::string KeptStorePath(const std::string& storePath) {
    return KeptGenerationAt(storePath, 1).StorePath;
}

std::string KeptTaskPath(const std::string& storePath) {
    return KeptGenerationAt(storePath, 1).TaskPath;
}

std::string StoreTaskPath(const std::string& storePath) {
    return FolderOf(storePath) + StoreTaskName;
}

KeptGeneration KeptGenerationAt(const std::string& storePath, int number) {
    std::string base = FolderOf(storePath) + std::string(KeptPrefix);
    if (number > 1) {
        base += std::to_string(number) + ".";
    }
    return {base + std::string(KeptStoreSuffix), base + std::string(KeptTaskSuffix)};
}

std::vector<KeptGeneration> KeptGenerations(const std::string& storePath) {
    std::string folder = FolderOf(storePath);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                  ::closedir);
    if (!dir) {
        return {};
    }
    // Most recently written first; the higher number first when two were written at once.
    using Found = std::tuple<std::int64_t, std::int64_t, int>;
    std::vector<Found> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<int> number = GenerationNumber(entry->d_name);
        struct stat info {};
        if (number && ::lstat((folder + entry->d_name).c_str(), &info) == 0) {
            found.emplace_back(info.st_mtim.tv_sec, info.st_mtim.tv_nsec, *number);
        }
    }
    std::sort(found.begin(), found.end(), std::greater<>());
    std::vector<KeptGeneration> generations;
    generations.reserve(found.size());
    for (const Found& one : found) {
        generations.push_back(KeptGenerationAt(storePath, std::get<2>(one)));
    }
    return generations;
}

KeptGeneration NextKeptGeneration(const std::string& storePath) {
    for (int number = 1;; ++number) {
        KeptGeneration kept = KeptGenerationAt(storePath, number);
        struct stat info {};
        if (::lstat(kept.StorePath.c_str(), &info) != 0) {
            // Missing; or a folder that cannot be looked into, where the move says why.
            return kept;
        }
        // Anything else there is not Skrivo's to replace: a link, a folder, records.
        if (S_ISREG(info.st_mode)) {
            try {
                if (!HoldsData(kept.StorePath)) {
                    return kept;
                }
            } catch (const DataFileError&) {
                // Cannot be read, so it cannot be told to be blank.
            }
        }
    }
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

void RequireOrdinaryFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        throw DataFileError(path, errno);
    }
    if (S_ISLNK(info.st_mode)) {
        throw DataFileError(path, DataFileError::Kind::SymbolicLink, SymbolicLinkReason());
    }
    if (!S_ISREG(info.st_mode)) {
        throw DataFileError(path, DataFileError::Kind::NotOrdinaryFile,
                            S_ISDIR(info.st_mode) ? "it is a folder, not a file"
                                                  : "it is not an ordinary file");
    }
}

std::optional<KeptGeneration> KeepOrRemoveStore(const std::string& storePath,
                                                std::string_view task) {
    if (!HoldsData(storePath)) {
        RemoveFile(storePath);
        return std::nullopt;
    }
    const KeptGeneration kept = NextKeptGeneration(storePath);
    const std::string label = StoreTask(storePath, task);
    // The task first: should the store's move fail or never happen, the store is still where it
    // was, and the next reset keeps it again with its task.
    if (label.empty()) {
        // Older records' task must never pass for this store's.
        RemoveFile(kept.TaskPath);
    } else {
        // Never seen half written, and a failure leaves the pair's old task file.
        ReplaceFile(kept.TaskPath, label);
    }
    MoveFile(storePath, kept.StorePath);
    SyncFolder(FolderOf(storePath));
    return kept;
}

std::int64_t KeptRecordCount(const KeptGeneration& kept, std::int64_t recordLength) {
    if (recordLength <= 0 || !Exists(kept.StorePath)) {
        return 0;
    }
    RequireOrdinaryFile(kept.StorePath);
    DataFile file = OpenDataFile(kept.StorePath);
    std::int64_t count = file.Length() / recordLength;
    // Read back from the end only as far as the blank records go.
    while (count > 0) {
        bool blank = true;
        const std::int64_t start = (count - 1) * recordLength;
        for (std::int64_t offset = 0; blank && offset < recordLength; offset += ScanChunkBytes) {
            const std::string chunk =
                file.Read(start + offset, std::min(ScanChunkBytes, recordLength - offset));
            blank = chunk.find_first_not_of(' ') == std::string::npos;
        }
        if (!blank) {
            break;
        }
        --count;
    }
    file.Close();
    return count;
}

void RestoreKeptStore(RecordStore& store, const KeptGeneration& kept) {
    const std::string& storePath = store.Path();
    const std::int64_t recordLength = store.RecordLength();
    if (recordLength <= 0) {
        throw DataFileError(kept.StorePath, DataFileError::Kind::InvalidRequest);
    }
    if (HoldsData(storePath)) {
        throw DataFileError(storePath, DataFileError::Kind::StoreHoldsData);
    }
    const std::int64_t count = KeptRecordCount(kept, recordLength);
    if (count < 1) {
        throw DataFileError(kept.StorePath, DataFileError::Kind::NothingKept);
    }
    if (count > std::numeric_limits<std::int32_t>::max()) {
        throw DataFileError(kept.StorePath, DataFileError::Kind::TooLarge);
    }
    MoveFile(kept.StorePath, storePath);
    SyncFolder(FolderOf(storePath));
    {
        // What follows the records is blank: a record an interrupted capture had added for its
        // next row, or what is left of one whose writing was cut short.
        DataFile file = OpenDataFile(storePath);
        if (file.Length() != count * recordLength) {
            file.Truncate(count * recordLength);
        }
        file.Close();
    }
    store.TakeOverRecords(static_cast<std::int32_t>(count));
    // Without its records the task file means nothing; one left behind does no harm.
    (void)::unlink(kept.TaskPath.c_str());
}

} // namespace skrivo
