#pragma once

// Offering the kept store back: after a restart, a closed task editor or Clear has put captured
// records aside (store/KeptStore.h), the user is asked whether to restore them into the store.

#include "store/RecordStore.h"

#include <optional>
#include <string>

namespace skrivo {

// "The last 278 records were kept. Restore them?", counted in records of the kept task; nullopt
// when there is nothing the user could restore beside `store`: no kept store, its task not kept or
// unusable, or not one whole record.
std::optional<std::string> KeptRecordsQuestion(const RecordStore& store);

// Puts the kept records back in place of `store` when their task gives records the store's shape,
// which is the active task's. nullopt when they are back; otherwise the text that tells the user
// why not and where they stay, so that they can be offered again.
std::optional<std::string> RestoreKeptRecords(RecordStore& store);

} // namespace skrivo
