#pragma once

// The keystroke sender over a virtual keyboard (zwp_virtual_keyboard_v1): one keyboard for the
// backend's life, carrying the user's whole layout as its keymap, plus spare keys bound for
// characters the layout lacks. Keys go to whichever window has the keyboard focus.

#include "platform/Platform.h"
#include "wayland/WaylandConnection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct zwp_virtual_keyboard_v1;

namespace skrivo::platform::wayland {

class WaylandKeyboard final : public Keyboard {
public:
    explicit WaylandKeyboard(WaylandConnection& connection);
    ~WaylandKeyboard() override;
    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // False when the layout could not be compiled or the keyboard not created.
    bool Ready() const { return keyboard_ != nullptr && keymap_ != nullptr; }

    // With `wait`, returns once the compositor has taken the keys (a round trip): Wayland has no
    // way to ask the focused program whether it has handled them.
    Result Send(const std::vector<KeyStroke>& strokes, bool wait) override;
    // Send adds a spare key to the keymap for what the layout lacks.
    Result CheckTypable(const std::vector<KeyStroke>&) override { return Result::Ok(); }

private:
    // Where a keysym is typed: the evdev-based keycode, the layout (group) and the modifiers that
    // choose its level there.
    struct Tap {
        std::uint32_t code = 0;
        std::uint32_t group = 0;
        std::uint32_t mods = 0;
    };
    // Without `spareKeys`, only the layout's own keys are looked at.
    std::optional<Tap> Locate(std::uint32_t sym, char32_t character, bool spareKeys = true) const;
    // Compiles the layout with the spare keys bound now and hands it to the compositor.
    bool Upload();
    // Binds `sym` to a spare keycode: a free one, else the one of ours used longest ago and not
    // among `inUse`. Its keycode; nullopt when none is left.
    std::optional<std::uint32_t> BindSpare(std::uint32_t sym,
                                           const std::vector<std::uint32_t>& inUse);
    std::uint32_t NextTime();

    WaylandConnection& connection_;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    // The layout as xkbcommon wrote it, before spare keys were added.
    std::string baseKeymap_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    WaylandConnection::Clock::time_point created_{};
    struct Spare {
        std::uint32_t code;
        std::string name;
        std::uint32_t sym;
        std::uint64_t lastUse;
    };
    std::vector<Spare> spare_;
    // Keycodes that carry a name in the layout but no symbol: free for spare keys.
    std::vector<std::pair<std::uint32_t, std::string>> free_;
    // Every keycode that may carry a spare key, bound or free.
    std::vector<std::uint32_t> pool_;
    std::uint64_t useClock_ = 0;
    std::uint32_t shift_ = 0, ctrl_ = 0, alt_ = 0;
    std::uint32_t lastTime_ = 0;
};

} // namespace skrivo::platform::wayland
