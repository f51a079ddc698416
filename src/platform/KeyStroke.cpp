#include "platform/KeyStroke.h"

#include "platform/Utf8.h"

#include <array>
#include <utility>

namespace skrivo::platform {

namespace {

// Every name of every named key; a key's first name is the one it is written with.
constexpr std::array<std::pair<std::string_view, Key>, 43> KeyNames{{
    {"TAB", Key::Tab},
    {"ENTER", Key::Enter},
    {"RETURN", Key::Enter},
    {"DOWN", Key::Down},
    {"UP", Key::Up},
    {"LEFT", Key::Left},
    {"RIGHT", Key::Right},
    {"HOME", Key::Home},
    {"END", Key::End},
    {"PGUP", Key::PageUp},
    {"PGDN", Key::PageDown},
    {"DELETE", Key::Delete},
    {"DEL", Key::Delete},
    {"INSERT", Key::Insert},
    {"INS", Key::Insert},
    {"BACKSPACE", Key::Backspace},
    {"BS", Key::Backspace},
    {"BKSP", Key::Backspace},
    {"ESC", Key::Escape},
    {"ESCAPE", Key::Escape},
    {"SPACE", Key::Space},
    {"BREAK", Key::Break},
    {"CAPSLOCK", Key::CapsLock},
    {"NUMLOCK", Key::NumLock},
    {"SCROLLLOCK", Key::ScrollLock},
    {"PRTSC", Key::PrintScreen},
    {"HELP", Key::Help},
    {"F1", Key::F1},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
    {"ADD", Key::Add},
    {"SUBTRACT", Key::Subtract},
    {"MULTIPLY", Key::Multiply},
    {"DIVIDE", Key::Divide},
}};

// Characters the notation reads as syntax; typed as themselves only inside braces.
constexpr std::string_view SyntaxCharacters = "+^%~(){}";

bool TypesAsItself(const KeyStroke& stroke) {
    const char32_t c = stroke.character;
    return !stroke.shift && !stroke.ctrl && !stroke.alt && c >= 0x20 && c != 0x7F &&
           (c >= 0x80 || SyntaxCharacters.find(static_cast<char>(c)) == std::string_view::npos);
}

void AppendModifiers(std::string& out, const KeyStroke& stroke) {
    if (stroke.shift) {
        out += '+';
    }
    if (stroke.ctrl) {
        out += '^';
    }
    if (stroke.alt) {
        out += '%';
    }
}

} // namespace

std::optional<Key> KeyNamed(std::string_view name) {
    for (const auto& [keyName, key] : KeyNames) {
        if (keyName == name) {
            return key;
        }
    }
    return std::nullopt;
}

std::string_view KeyName(Key key) {
    for (const auto& [keyName, named] : KeyNames) {
        if (named == key) {
            return keyName;
        }
    }
    return {};
}

std::string ToKeyString(const std::vector<KeyStroke>& strokes) {
    std::string out;
    for (std::size_t i = 0; i < strokes.size();) {
        const KeyStroke& stroke = strokes[i];
        std::size_t count = 1;
        if (stroke.key != Key::Character) {
            while (i + count < strokes.size() && strokes[i + count] == stroke) {
                ++count;
            }
        }
        i += count;
        if (stroke.key == Key::Character && TypesAsItself(stroke)) {
            AppendUtf8(out, stroke.character);
            continue;
        }
        AppendModifiers(out, stroke);
        out += '{';
        if (stroke.key == Key::Character) {
            AppendUtf8(out, stroke.character);
        } else {
            out += KeyName(stroke.key);
        }
        if (count > 1) {
            out += ' ' + std::to_string(count);
        }
        out += '}';
    }
    return out;
}

} // namespace skrivo::platform
