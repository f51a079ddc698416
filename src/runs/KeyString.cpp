#include "runs/KeyString.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <utility>

namespace skrivo {

namespace {

using platform::Key;
using platform::KeyStroke;

std::optional<Key> KeyOfName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return platform::KeyNamed(upper);
}

// Control characters have no key to type them.
bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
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
            return Add(KeyStroke::Named(Key::Enter), mods, 1);
        }
        const platform::Utf8Char typed = platform::DecodeUtf8(text_.substr(pos_));
        if (typed.length == 0 || IsControl(typed.codePoint)) {
            return false;
        }
        pos_ += typed.length;
        return Add(KeyStroke::Typing(typed.codePoint), mods, 1);
    }

    // After "{": a key name or one character, an optional blank and count, then "}". The first
    // character always belongs to the name, so "{}}" and "{{}" are the braces themselves.
    bool Braced(Modifiers mods) {
        const platform::Utf8Char typed = platform::DecodeUtf8(text_.substr(pos_));
        const std::size_t first = typed.length;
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
            if (IsControl(typed.codePoint)) {
                return false;
            }
            return Add(KeyStroke::Typing(typed.codePoint), mods, count);
        }
        const std::optional<Key> key = KeyOfName(name);
        if (!key) {
            return false;
        }
        return Add(KeyStroke::Named(*key), mods, count);
    }

    // False once the string would press more than MaxKeyStrokes keys in all.
    bool Add(KeyStroke stroke, Modifiers mods, unsigned count) {
        if (count > MaxKeyStrokes - strokes_.size()) {
            return false;
        }
        stroke.shift = mods.shift;
        stroke.ctrl = mods.ctrl;
        stroke.alt = mods.alt;
        strokes_.insert(strokes_.end(), count, stroke);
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
