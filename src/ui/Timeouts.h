#pragma once

// The windows' own timings: how often they look at the desktop. The desktop's bounds are in
// platform/Timeouts.h, the runs' in exchange/Timeouts.h.

#include <chrono>

namespace skrivo::timeouts {

using namespace std::chrono_literals;

// How often a shown capture or paste window looks whether it is still above all other windows;
// one property read each time. One that a window manager took out of the band is back within it.
inline constexpr std::chrono::milliseconds TopmostCheckInterval = 250ms;
// A held record button of the main window steps once per tick.
inline constexpr std::chrono::milliseconds RepeatInterval = 250ms;
// How often the main window looks up the active window, to remember the last one of another
// program as the window the runs type into.
inline constexpr std::chrono::milliseconds ForegroundInterval = 500ms;

// A window of ours just shown under Wayland is known to the compositor only once Qt has drawn it
// (on X11 at once). A bound for a loaded machine, not yet measured against the drawing time.
inline constexpr std::chrono::milliseconds OwnWindowShownWait = 2000ms;
// How often that wait looks, handling window events in between.
inline constexpr std::chrono::milliseconds OwnWindowShownPoll = 5ms;

} // namespace skrivo::timeouts
