#pragma once

// The kept store: the records a reset of the store put aside, so that a restart, a closed task
// editor or Clear never throws captured records away. "Previous.Dat" beside the store holds them
// byte for byte, "Previous.tsk" the task file they were captured with (its shape is theirs). Each
// reset of a store that holds data replaces both; a store of blanks is not kept.

#include "store/AppState.h"

#include <cstdint>
#include <string>

namespace skrivo {

// "Previous.Dat" and "Previous.tsk" in the folder of StorePath.
std::string KeptStorePath(const AppState& state);
std::string KeptTaskPath(const AppState& state);

// Whether the file at `path` holds any byte other than a blank. False when there is no file.
// Throws DataFileError when it cannot be read.
bool HoldsData(const std::string& path);

// In place of deleting the store: when it holds data, it becomes the kept store with StoreTask
// as its task (no task file when StoreTask is empty), and RecordsKept is set; otherwise it is
// removed. True when it was kept. Throws DataFileError with the store left where it was when the
// task cannot be written or the store cannot be moved.
bool KeepOrRemoveStore(AppState& state);

// Whole records of `recordLength` bytes in the kept store; 0 when there is none.
std::int64_t KeptRecordCount(const AppState& state, std::int64_t recordLength);

// Puts the kept store back in place of the store, cut to whole records of RecordLength, and
// removes its task file: RecordCount becomes its record count, CurrentRecord 0 and StoreFilled 1.
// The caller has checked that the kept task's shape is the active one. Throws DataFileError,
// with nothing changed, when the store holds data (it would be lost), when the kept store holds
// no whole record or more than the store can count, or when it cannot be moved.
void RestoreKeptStore(AppState& state);

} // namespace skrivo
