#include "platform/KeyString.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace skrivo {

namespace {

// Every name a braced key may have, with the name the stroke carries (aliases map to one name).
constexpr std::array<std::pair<std::string_view, std::string_view>, 43> KeyNames{{
    {"TAB", "TAB"},
    {"ENTER", "ENTER"},
    {"RETURN", "ENTER"},
    {"DOWN", "DOWN"},
    {"UP", "UP"},
    {"LEFT", "LEFT"},
    {"RIGHT", "RIGHT"},
    {"HOME", "HOME"},
    {"END", "END"},
    {"PGUP", "PGUP"},
    {"PGDN", "PGDN"},
    {"DELETE", "DELETE"},
    {"DEL", "DELETE"},
    {"INSERT", "INSERT"},
    {"INS", "INSERT"},
    {"BACKSPACE", "BACKSPACE"},
    {"BS", "BACKSPACE"},
    {"BKSP", "BACKSPACE"},
    {"ESC", "ESC"},
    {"ESCAPE", "ESC"},
    {"SPACE", "SPACE"},
    {"BREAK", "BREAK"},
    {"CAPSLOCK", "CAPSLOCK"},
    {"NUMLOCK", "NUMLOCK"},
    {"SCROLLLOCK", "SCROLLLOCK"},
    {"PRTSC", "PRTSC"},
    {"HELP", "HELP"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
    {"F12", "F12"},
    {"ADD", "ADD"},
    {"SUBTRACT", "SUBTRACT"},
    {"MULTIPLY", "MULTIPLY"},
    {"DIVIDE", "DIVIDE"},
}};

std::optional<std::string> CanonicalName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const auto& [alias, canonical] : KeyNames) {
        if (alias == upper) {
            return std::string(canonical);
        }
    }
    return std::nullopt;
}

// Length of the well-formed UTF-8 character at the start of `text`, 0 when there is none.
std::size_t CharLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 0;
    if (length == 0 || length > text.size() || (length == 2 && lead < 0xC2) ||
        (length == 4 && lead > 0xF4)) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    const auto second = static_cast<unsigned char>(length > 1 ? text[1] : 0);
    // Overlong forms, UTF-16 surrogates and code points above U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;

    Modifiers operator|(const Modifiers& other) const {
        return {shift || other.shift, ctrl || other.ctrl, alt || other.alt};
    }
};

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<std::vector<KeyStroke>> Run() {
        if (!Sequence({}, false) || pos_ != text_.size()) {
            return std::nullopt;
        }
        return std::move(strokes_);
    }

private:
    // Parses items up to the end of the text, or up to the ")" that closes a group.
    bool Sequence(Modifiers held, bool inGroup) {
        while (pos_ < text_.size()) {
            if (text_[pos_] == ')') {
                if (!inGroup) {
                    return false;
                }
                ++pos_;
                return true;
            }
            if (!Item(held)) {
                return false;
            }
        }
        return !inGroup;
    }

    // One key, braced key or group, with the modifier prefixes written before it.
    bool Item(Modifiers held) {
        Modifiers prefix;
        for (; pos_ < text_.size(); ++pos_) {
            char c = text_[pos_];
            if (c == '+') {
                prefix.shift = true;
            } else if (c == '^') {
                prefix.ctrl = true;
            } else if (c == '%') {
                prefix.alt = true;
            } else {
                break;
            }
        }
        if (pos_ == text_.size()) {
            return false;
        }
        const Modifiers mods = held | prefix;
        const char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            return Sequence(mods, true);
        }
        if (c == '{') {
            ++pos_;
            return Braced(mods);
        }
        if (c == '}' || c == ')') {
            return false;
        }
        if (c == '~') {
            ++pos_;
            return Add("ENTER", mods, 1);
        }
        const std::size_t length = CharLength(text_.substr(pos_));
        if (length == 0 || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
        pos_ += length;
        return Add(std::string(text_.substr(pos_ - length, length)), mods, 1);
    }

    // After "{": a key name or one character, an optional blank and count, then "}". The first
    // character always belongs to the name, so "{}}" and "{{}" are the braces themselves.
    bool Braced(Modifiers mods) {
        const std::size_t first = CharLength(text_.substr(pos_));
        if (first == 0) {
            return false;
        }
        const std::size_t close = text_.find('}', pos_ + first);
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view body = text_.substr(pos_, close - pos_);
        pos_ = close + 1;

        const std::size_t blank = body.find(' ', first);
        const std::string_view name = body.substr(0, blank);
        unsigned count = 1;
        if (blank != std::string_view::npos) {
            const std::string_view digits = body.substr(blank + 1);
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                               [](char d) { return d >= '0' && d <= '9'; })) {
                return false;
            }
            auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), count);
            if (error != std::errc() || end != digits.data() + digits.size() ||
                count > MaxKeyRepeat) {
                return false;
            }
        }

        if (name.size() == first) {
            if (static_cast<unsigned char>(name[0]) < 0x20 || name[0] == 0x7F) {
                return false;
            }
            return Add(std::string(name), mods, count);
        }
        std::optional<std::string> canonical = CanonicalName(name);
        if (!canonical) {
            return false;
        }
        return Add(*canonical, mods, count);
    }

    // False once the string would press more than MaxKeyStrokes keys in all.
    bool Add(const std::string& key, Modifiers mods, unsigned count) {
        if (count > MaxKeyStrokes - strokes_.size()) {
            return false;
        }
        for (unsigned i = 0; i < count; ++i) {
            strokes_.push_back({key, mods.shift, mods.ctrl, mods.alt});
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<KeyStroke> strokes_;
};

} // namespace

std::optional<std::vector<KeyStroke>> ParseKeyString(std::string_view keys) {
    return Parser(keys).Run();
}

} // namespace skrivo
