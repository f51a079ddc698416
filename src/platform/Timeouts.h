#pragma once

// The bounds of the desktop's mechanisms, each with its reason: how long a key, window or
// clipboard call may wait for the display or another program. The program's own timings (the copy
// wait, the paste hand-over) are in exchange/Timeouts.h. No bare sleeps elsewhere.

#include <chrono>

namespace skrivo::timeouts {

using namespace std::chrono_literals;


// Keys: how long Send with the wait flag waits for the focused program's answer to a ping sent
// after the keys. It answers only once it has handled them all (LibreOffice needs about 4 ms a
// key under load), so the bound grows with the number of keys pressed.
inline constexpr std::chrono::milliseconds KeyProcessedWait = 5s;
inline constexpr std::chrono::milliseconds KeyProcessedWaitPerKey = 20ms;
// LibreOffice merges taps of one and the same key that reach it in the same millisecond.
inline constexpr std::chrono::milliseconds IdenticalTapGap = 1ms;
// How long Send waits for the user to let go of a modifier that it could not release itself.
inline constexpr std::chrono::milliseconds ModifierReleaseWait = 2s;
// For a focused window that cannot answer a ping: after the X round trip, this long for it to
// handle the keys.
inline constexpr std::chrono::milliseconds KeyFallbackDelay = 50ms;
// Windows: how long BringToFront waits for the window manager to map and activate the target.
inline constexpr std::chrono::milliseconds ActivationWait = 2s;
// How long what the window manager announces (_NET_SUPPORTED) is taken as still true before it is
// read again.
inline constexpr std::chrono::milliseconds ManagerCheckAge = 1s;
// How often BringToFront repeats its request to the window manager while the target is not active.
inline constexpr std::chrono::milliseconds ActivationRetry = 250ms;
// How long SetTopmost and ClearTopmost wait for the window manager to show the new state.
inline constexpr std::chrono::milliseconds StackingWait = 1s;
// How long the launcher waits for the desktop's opener (xdg-open) to say whether it could open a
// document: one that finds no program fails within a fraction of a second, and one that opens it
// in a program of its own may run as long as that program does, so still running then is success.
inline constexpr std::chrono::milliseconds OpenerVerdictWait = 10s;
// How long to wait for the X server's current time (a property change on our own window), for
// activation and for owning the clipboard; only a dead server takes longer.
inline constexpr std::chrono::milliseconds ServerTimeWait = 1s;
// While a key or window wait blocks on its own X connection, the clipboard's connection is served
// at least this often, so a program that pastes from us is never kept waiting.
inline constexpr std::chrono::milliseconds WaitServeInterval = 1ms;
// A clipboard wait sleeps until an event arrives, but wakes at least this often to drop large
// transfers that a requestor has abandoned (see ClipboardIncrChunkWait).
inline constexpr std::chrono::milliseconds IdleWakeInterval = 1s;

// Clipboard: how long the owner of the CLIPBOARD may take to answer one conversion request before
// we count its content as no text (programs answer within milliseconds).
inline constexpr std::chrono::milliseconds ClipboardConversionWait = 2000ms;
// Clipboard: the longest pause between two chunks of a large (INCR) transfer, either way, before
// the transfer is abandoned.
inline constexpr std::chrono::milliseconds ClipboardIncrChunkWait = 2000ms;

} // namespace skrivo::timeouts
