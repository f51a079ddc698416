// The key-string reader over any text: malformed strings are refused, never a crash or a run
// away allocation, and a string it accepts presses what it says.

#include "FuzzSupport.h"
#include "platform/KeyString.h"

#include <cstddef>
#include <cstdint>

using namespace skrivo;
using skrivo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view keys(reinterpret_cast<const char*>(data), size);
    const auto strokes = ParseKeyString(keys);
    if (!strokes) {
        return 0;
    }
    Require(strokes->size() <= MaxKeyStrokes, "a key string presses a bounded number of keys");
    for (const KeyStroke& stroke : *strokes) {
        Require(!stroke.key.empty(), "every stroke names a key");
        Require(stroke.key.size() <= 10, "a key is a name or one character");
    }
    return 0;
}
