#pragma once

// The key-string notation the runs and the field editor send: "{TAB}", "{TAB 3}", "+{TAB}",
// "^{c}", "%{F4}", "{DOWN}+{TAB 3}", plain characters. "+", "^" and "%" hold Shift, Ctrl and Alt
// for the braced key, the single character, or the "(...)" group that follows.

#include "platform/KeyStroke.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace skrivo {

// The most presses one braced key may repeat ("{TAB 100000}"); a larger count makes the string
// malformed rather than millions of presses.
inline constexpr unsigned MaxKeyRepeat = 100000;
// The most presses one key string may make in all: room for any move the runs send, while a few
// kilobytes of repeated counts can never take gigabytes of memory.
inline constexpr std::size_t MaxKeyStrokes = 1000000;

// One stroke per key press, repeats expanded ("{TAB 0}" gives none); nullopt for a malformed
// string, an unknown key name, or more than MaxKeyStrokes presses.
std::optional<std::vector<platform::KeyStroke>> ParseKeyString(std::string_view keys);

} // namespace skrivo
