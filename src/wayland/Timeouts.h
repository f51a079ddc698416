#pragma once

// The Wayland backend's own bounds, each with its reason. The bounds every backend shares (the
// activation wait, a clipboard conversion) are in platform/Timeouts.h.

#include <chrono>

namespace skrivo::timeouts::wayland {

using namespace std::chrono_literals;

// On a seat with no other keyboard the first keys of a new virtual keyboard are lost until the
// focused program has taken in the new keyboard: a pause of about 300 ms after creating it was
// enough in Gnumeric and LibreOffice.
inline constexpr std::chrono::milliseconds NewKeyboardSettle = 300ms;
// How long a round trip may take (the compositor answers within a millisecond; only a hung
// compositor takes longer).
inline constexpr std::chrono::milliseconds RoundtripWait = 2s;
// How long the search for the process that reads our text may take when it is none of the last
// readers: the reader waits for the end of the text meanwhile, and where it is not found the paste
// hand-over falls back to a quiet gap. Looking through every process here (117 processes, 565
// open files) took 2-4 ms, and 12-28 ms with the two cores loaded (a build with sanitizers); a
// last reader is found again in about 0.1 ms.
inline constexpr std::chrono::milliseconds ReaderSearchWait = 50ms;

} // namespace skrivo::timeouts::wayland
