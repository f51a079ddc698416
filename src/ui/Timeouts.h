#pragma once

// The windows' own timings: how often they look at the desktop. The desktop's bounds are in
// platform/Timeouts.h, the runs' in exchange/Timeouts.h.

#include <chrono>

namespace skrivo::timeouts {

using namespace std::chrono_literals;

// How often a shown capture or paste window looks whether it is still above all other windows;
// one property read each time. One that a window manager took out of the band is back within it.
inline constexpr std::chrono::milliseconds TopmostCheckInterval = 250ms;

} // namespace skrivo::timeouts
