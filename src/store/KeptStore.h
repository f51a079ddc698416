#pragma once

// The kept store: the records a reset of the store put aside, so that a restart, a closed task
// editor or Clear never throws captured records away. "Previous.Dat" beside the store holds them
// byte for byte, "Previous.tsk" the task file they were captured with (its shape is theirs). A
// keep never replaces records that are still kept: while "Previous.Dat" holds data, the next
// records go to "Previous.2.Dat" and "Previous.2.tsk", then 3, and so on. Each pair stays until
// its records are restored; a store of blanks is not kept.
//
// The store carries its own task beside it, "Main.tsk", written when the store is made: a keep
// labels the records with it, whatever has become of the active task meanwhile.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

class RecordStore;

// One pair of kept files: the records and the task they were captured with.
struct KeptGeneration {
    std::string StorePath;
    std::string TaskPath;
    bool operator==(const KeptGeneration&) const = default;
};

// "Previous.Dat" and "Previous.tsk" in the folder of the store at `storePath`: the first pair.
std::string KeptStorePath(const std::string& storePath);
std::string KeptTaskPath(const std::string& storePath);

// "Main.tsk" beside the store at `storePath`: the task its records have the shape of.
std::string StoreTaskPath(const std::string& storePath);

// The pair numbered `number` beside the store: 1 is "Previous.Dat", 2 "Previous.2.Dat", ...
KeptGeneration KeptGenerationAt(const std::string& storePath, int number);

// Every pair whose records file is there (whatever it is, a link too), the most recently written
// records first.
std::vector<KeptGeneration> KeptGenerations(const std::string& storePath);

// Where a keep would put the store now: the first pair whose records file is missing or an
// ordinary file of blanks.
KeptGeneration NextKeptGeneration(const std::string& storePath);

// Whether the file at `path` holds any byte other than a blank. False when there is no file.
// Throws DataFileError when it cannot be read.
bool HoldsData(const std::string& path);

// Throws DataFileError naming `path` unless it is an ordinary file: a symbolic link is never
// followed, renamed into the store's place or written through.
void RequireOrdinaryFile(const std::string& path);

// In place of deleting the store at `storePath`: when it holds data, it becomes the next kept
// pair (NextKeptGeneration) with its own task ("Main.tsk") as the pair's task, or `task` (the
// bytes of the task file its records were captured with) when it has none of its own; no task
// file when both are missing. Otherwise it is removed. Returns the pair it was kept as. Throws
// DataFileError with the store left where it was when the task cannot be written or the store
// cannot be moved.
std::optional<KeptGeneration> KeepOrRemoveStore(const std::string& storePath,
                                                std::string_view task);

// Records of `recordLength` bytes in the kept pair, up to the last one that holds data: a blank
// record after them is what an interrupted capture had added for its next row. 0 when there is
// no records file. Throws DataFileError when it is not an ordinary file or cannot be read.
std::int64_t KeptRecordCount(const KeptGeneration& kept, std::int64_t recordLength);

// Puts the records of `kept` back in place of `store`, cut to KeptRecordCount records, and
// removes its task file: the store takes over its records (TakeOverRecords). The caller has
// checked that the kept task's shape is the store's. Throws DataFileError, with nothing changed,
// when the store holds data (it would be lost), when the kept records file is not an ordinary
// file, holds no record or more than the store can count, or when it cannot be moved.
void RestoreKeptStore(RecordStore& store, const KeptGeneration& kept);

} // namespace skrivo
