#pragma once

// The program's own timings at start-up: how long it waits for a copy of itself that is already
// running. The windows' are in ui/Timeouts.h, the runs' in exchange/Timeouts.h, the desktop's in
// platform/Timeouts.h.

#include <chrono>

namespace skrivo::timeouts {

using namespace std::chrono_literals;

// How long a copy that finds the lock taken waits for the copy holding it: that copy may still
// be starting (its window not yet up), so this allows for a slow start, and bounds a copy that
// hangs.
inline constexpr std::chrono::milliseconds RunningCopyAnswerWait = 10s;
// One step of that wait: the socket is read, then pending events are handled.
inline constexpr std::chrono::milliseconds RunningCopyPollStep = 10ms;

} // namespace skrivo::timeouts
