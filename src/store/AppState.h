#pragma once

#include "platform/Platform.h"
#include "store/DataFolders.h"
#include "store/RecordStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skrivo {

// The state the program's parts share. One instance per process (App()); the core functions take
// it by reference so that tests can use their own.
struct AppState {
    DataFolders Folders;
    RecordStore Store;

    // Shape of the active task.
    std::int32_t FieldLength = 0;
    std::int32_t FieldCount = 0;
    // Bytes per record. Kept 64-bit so that positions never wrap; a loaded task keeps it below
    // 2^31 so that a whole record fits in memory.
    std::int64_t RecordLength = 0;
    std::vector<std::string> FieldCaptions;
    std::vector<std::int32_t> PasteRank;
    // File title of the active task's name (line 1 of the task file), shown in ShoFileName.
    std::string TaskTitle;
    // Current.tsk's bytes as loaded: the task whose shape the store's records have. Kept beside
    // them when they are put aside, since the editor may have replaced Current.tsk by then.
    std::string StoreTask;
};

AppState& App();

} // namespace skrivo
