#pragma once

// Offering the kept records back: after a restart, a closed task editor or Clear has put captured
// records aside (store/KeptStore.h), the user is asked whether to restore them into the store, or
// told why the records kept last cannot be restored.

#include "store/KeptStore.h"
#include "store/RecordStore.h"

#include <optional>
#include <string>

namespace skrivo {

struct KeptRecordsOffer {
    // Why the most recently kept records cannot be restored (their task missing or damaged, a
    // file that is not an ordinary one), naming the files; empty when they can be.
    std::string Notice;
    // "The last 278 records were kept. Restore them?", counted in records of their own task, about
    // `Kept`: the most recent records whose task gives the store's shape, else the most recent
    // records of all when they can be restored in another task. Empty when there is none.
    std::string Question;
    KeptGeneration Kept;
};

// What to tell the user about the records kept beside `store`; nullopt when there is nothing: no
// kept records, or none holding a record.
std::optional<KeptRecordsOffer> CheckKeptRecords(const RecordStore& store);

// Puts the records of `kept` back in place of `store` when their task gives records the store's
// shape, which is the active task's. nullopt when they are back; otherwise the text that tells
// the user why not and where they stay, so that they can be offered again.
std::optional<std::string> RestoreKeptRecords(RecordStore& store, const KeptGeneration& kept);

} // namespace skrivo
