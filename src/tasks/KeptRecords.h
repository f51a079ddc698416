#pragma once

// Offering the kept store back: after a restart, a closed task editor or Clear has put captured
// records aside (store/KeptStore.h), the user is asked whether to restore them into the store.

#include "store/AppState.h"

#include <optional>
#include <string>

namespace skrivo {

// "The last 278 records were kept. Restore them?", counted in records of the kept task; nullopt
// when there is nothing the user could restore: no kept store, its task not kept or unusable, or
// not one whole record.
std::optional<std::string> KeptRecordsQuestion(const AppState& state);

// Puts the kept records back in place of the store when their task gives records the shape of
// the active task. nullopt when they are back; otherwise the text that tells the user why not and
// where they stay, with RecordsKept still set so that the offer comes again.
std::optional<std::string> RestoreKeptRecords(AppState& state);

} // namespace skrivo
