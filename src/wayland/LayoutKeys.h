#pragma once

// Key strokes turned into the keys of a layout that the compositor keeps for itself (KWin's fake
// input takes evdev key codes only): which key, with which modifier keys held, types each stroke
// on the keymap the seat hands to its clients. A stroke the layout cannot type is refused; no
// other key stands in for it.

#include "platform/Platform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;

namespace skrivo::platform::wayland {

// The keysym a stroke types; XKB_KEY_NoSymbol for a character that is none.
std::uint32_t KeySymOf(const KeyStroke& stroke);

// One key pressed and released with `held` (evdev codes of modifier keys) pressed before it and
// released after it, in reverse order.
struct KeyTap {
    std::vector<std::uint32_t> held;
    std::uint32_t code = 0;
    bool operator==(const KeyTap&) const = default;
};

class LayoutKeys {
public:
    // The layout of an xkb keymap text (as a wl_keyboard keymap event carries it); nullptr when it
    // does not compile.
    static std::unique_ptr<LayoutKeys> FromKeymap(const std::string& text);
    // The layout xkbcommon compiles from these names ("us", "de", "us,ru"); nullptr when it cannot.
    static std::unique_ptr<LayoutKeys> FromNames(const std::string& layouts,
                                                 const std::string& variants = {});
    ~LayoutKeys();
    LayoutKeys(const LayoutKeys&) = delete;
    LayoutKeys& operator=(const LayoutKeys&) = delete;

    // The taps that type `strokes`, all of them or none: FailureKind::NotOnLayout, naming the
    // first stroke the layout cannot type, KeyNotTypable for one that is no key at all.
    // The compositor does not tell its clients which of several layouts is active, so a
    // character counts only where it comes out the same in every layout of the keymap; a
    // shortcut (with Ctrl or Alt) where any layout has it, as programs match shortcuts on every
    // layout.
    Result Plan(const std::vector<KeyStroke>& strokes, std::vector<KeyTap>& taps) const;

    // How many layouts (groups) the keymap holds.
    std::uint32_t Layouts() const;

private:
    explicit LayoutKeys(xkb_keymap* keymap);
    // The key and the level modifier keys that type `sym` with nothing else held.
    bool Locate(std::uint32_t sym, bool shortcut, KeyTap& tap) const;

    xkb_keymap* keymap_ = nullptr;
    // The modifier keys, as xkb keycodes; 0 where the layout has none.
    std::uint32_t shift_ = 0, ctrl_ = 0, alt_ = 0, level3_ = 0;
};

} // namespace skrivo::platform::wayland
