#pragma once

// Every time-out and delay of the program, each with its reason. No bare sleeps elsewhere.

#include <chrono>

namespace skrivo::timeouts {

using namespace std::chrono_literals;

// The copy wait: this many passes, each one yield plus a wait of at most CopyWaitPassWait for a
// clipboard event, so about 10 s before a capture run gives up on a copy.
inline constexpr int CopyWaitPasses = 10000;
inline constexpr std::chrono::milliseconds CopyWaitPassWait = 1ms;

} // namespace skrivo::timeouts
