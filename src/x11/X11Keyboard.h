#pragma once

// The keystroke sender: key strokes become XTest key events on the current keyboard layout, sent
// to whichever window has the focus.

#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct _XDisplay;

namespace skrivo::platform::x11 {

struct WaitHooks;

class X11Keyboard : public Keyboard {
public:
    // Opens its own connection to the display named by $DISPLAY.
    X11Keyboard();
    // Uses `display`, owned by the caller, who keeps it open while this object lives.
    explicit X11Keyboard(_XDisplay* display);
    ~X11Keyboard() override;
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    bool Connected() const { return display_ != nullptr; }

    Result Send(const std::vector<KeyStroke>& strokes, bool wait) override;
    // Send binds a spare key to what the layout lacks.
    Result CheckTypable(const std::vector<KeyStroke>&) override { return Result::Ok(); }

    // Runs while Send waits for the focused program, so that the clipboard keeps being served: a
    // program handling Ctrl+V asks us for the text before it answers.
    void SetServeHook(std::function<void()> hook) { serve_ = std::move(hook); }

private:
    struct Layout;
    // The keyboard layout and modifier keys, read again only after the server announced a change.
    const Layout* CurrentLayout();
    void WatchLayout();
    // Binds `sym`, a keysym the layout lacks, to a spare keycode and keeps it there for later
    // calls, so that typing it again does not rewrite the keyboard map (every program on the
    // display reloads its map after a rewrite). Reuses the oldest binding of ours, not one of
    // `inUse`, when no keycode is free; nullopt when none is left.
    std::optional<unsigned char> BindSpare(unsigned long sym,
                                           const std::vector<unsigned char>& inUse);
    // Gives the spare keycodes back, those that still carry what we bound.
    void UnbindSpareKeys();
    // Waits, bounded, until the focused program has handled `keyCount` keys sent.
    Result WaitProcessed(std::size_t keyCount);
    // Waits that keep serving the clipboard.
    WaitHooks ServeHooks() const;

    _XDisplay* display_ = nullptr;
    bool ownsDisplay_ = false;
    _XDisplay* layoutWatch_ = nullptr;
    std::unique_ptr<Layout> layout_;
    bool layoutStale_ = false;
    struct SpareKey {
        unsigned char code;
        unsigned long sym;
        std::uint64_t lastUse;
    };
    std::vector<SpareKey> spare_;
    std::uint64_t spareClock_ = 0;
    std::function<void()> serve_;
};

} // namespace skrivo::platform::x11
