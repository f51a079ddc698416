// The key-string reader over any text: malformed strings are refused, never a crash or a run
// away allocation, and a string it accepts presses what it says.

#include "FuzzSupport.h"
#include "runs/KeyString.h"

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
    for (const platform::KeyStroke& stroke : *strokes) {
        const char32_t c = stroke.character;
        Require(stroke.key != platform::Key::Character ||
                    (c >= 0x20 && c != 0x7F && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)),
                "a character key types a character");
    }
    // Written back (the simulated desktop's record, the logs), it reads as the same strokes; a
    // longer run of one key than a count may hold is written as one count.
    if (strokes->size() <= MaxKeyRepeat) {
        Require(ParseKeyString(platform::ToKeyString(*strokes)) == strokes,
                "strokes written back read the same");
    }
    return 0;
}
