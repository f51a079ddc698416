#pragma once

// What the keyboard presses: one key, a named one (Tab, Down, F4, ...) or the key that types a
// character, with the modifiers held for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo::platform {

enum class Key : std::uint8_t {
    Character, // the key that types KeyStroke::character
    Tab,
    Enter,
    Down,
    Up,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Delete,
    Insert,
    Backspace,
    Escape,
    Space,
    Break,
    CapsLock,
    NumLock,
    ScrollLock,
    PrintScreen,
    Help,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    // The keypad's operator keys.
    Add,
    Subtract,
    Multiply,
    Divide,
};

struct KeyStroke {
    Key key = Key::Character;
    // The Unicode code point typed, for Key::Character; 0 otherwise.
    char32_t character = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;

    static KeyStroke Named(Key key) { return {key, 0}; }
    static KeyStroke Typing(char32_t character) { return {Key::Character, character}; }

    bool operator==(const KeyStroke&) const = default;
};

// The named key that the key-string notation calls `name` (upper case; "TAB", "PGDN", and
// aliases such as "RETURN" for Enter); nullopt when no key has that name.
std::optional<Key> KeyNamed(std::string_view name);

// The name a key is written with ("TAB"); empty for Key::Character.
std::string_view KeyName(Key key);

// The strokes written back in the key-string notation, for logs and for the simulated desktop's
// record of what it received: a run of one named key as a count ("{TAB 3}"), modifiers as "+",
// "^" and "%" before a braced key ("^{c}"). Reading the text back gives the same strokes.
std::string ToKeyString(const std::vector<KeyStroke>& strokes);

} // namespace skrivo::platform
