#pragma once

// The kept store: the records a reset of the store put aside, so that a restart, a closed task
// editor or Clear never throws captured records away. "Previous.Dat" beside the store holds them
// byte for byte, "Previous.tsk" the task file they were captured with (its shape is theirs). Each
// reset of a store that holds data replaces both; a store of blanks is not kept.

#include <cstdint>
#include <string>
#include <string_view>

namespace skrivo {

class RecordStore;

// "Previous.Dat" and "Previous.tsk" in the folder of the store at `storePath`.
std::string KeptStorePath(const std::string& storePath);
std::string KeptTaskPath(const std::string& storePath);

// Whether the file at `path` holds any byte other than a blank. False when there is no file.
// Throws DataFileError when it cannot be read.
bool HoldsData(const std::string& path);

// In place of deleting the store at `storePath`: when it holds data, it becomes the kept store
// with `task` (the bytes of the task file its records were captured with) as its task, no task
// file when `task` is empty; otherwise it is removed. True when it was kept. Throws DataFileError
// with the store left where it was when the task cannot be written or the store cannot be moved.
bool KeepOrRemoveStore(const std::string& storePath, std::string_view task);

// Whole records of `recordLength` bytes in the kept store beside `storePath`; 0 when there is
// none.
std::int64_t KeptRecordCount(const std::string& storePath, std::int64_t recordLength);

// Puts the kept store back in place of `store`, cut to whole records of its record length, and
// removes its task file: the store takes over its records (TakeOverRecords). The caller has
// checked that the kept task's shape is the store's. Throws DataFileError, with nothing changed,
// when the store holds data (it would be lost), when the kept store holds no whole record or more
// than the store can count, or when it cannot be moved.
void RestoreKeptStore(RecordStore& store);

} // namespace skrivo
