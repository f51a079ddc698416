#pragma once

// The keystroke sender over KWin's fake input (org_kde_kwin_fake_input): keys as evdev codes on
// the layout the compositor keeps, which it hands to every client of the seat as the keyboard's
// keymap. No key can be added to that layout: a stroke it lacks is refused before any key of its
// call is sent.

#include "platform/Platform.h"
#include "wayland/LayoutKeys.h"
#include "wayland/WaylandConnection.h"

#include <memory>

struct wl_keyboard;

namespace skrivo::platform::wayland {

class FakeInputKeyboard final : public Keyboard {
public:
    explicit FakeInputKeyboard(WaylandConnection& connection);
    ~FakeInputKeyboard() override;
    FakeInputKeyboard(const FakeInputKeyboard&) = delete;
    FakeInputKeyboard& operator=(const FakeInputKeyboard&) = delete;

    // False when the compositor gave no layout that compiles.
    bool Ready() const { return layout_ != nullptr; }

    // With `wait`, returns once the compositor has taken the keys (a round trip).
    Result Send(const std::vector<KeyStroke>& strokes, bool wait) override;
    Result CheckTypable(const std::vector<KeyStroke>& strokes) override;

private:
    static void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                         std::uint32_t size);

    WaylandConnection& connection_;
    wl_keyboard* keyboard_ = nullptr;
    // The layout as of the seat's last keymap: the compositor sends a new one when the user
    // changes the layouts.
    std::unique_ptr<LayoutKeys> layout_;
};

} // namespace skrivo::platform::wayland
