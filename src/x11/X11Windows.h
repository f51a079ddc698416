#pragma once

// Top-level windows on the X display: which one is active, activating one, the always-on-top
// band, and finding one by its title. A window is named by the id of its client window (the one
// that carries the title and WM_STATE), never by the window manager's frame.

#include "platform/Platform.h"

#include <chrono>
#include <functional>

// Xlib's connection type, named here without Xlib's macros, which clash with Qt's.
struct _XDisplay;

namespace skrivo::platform::x11 {

struct WaitHooks;

class X11Windows : public Windows {
public:
    // Opens its own connection to the display named by $DISPLAY.
    X11Windows();
    // Uses `display`, owned by the caller, who keeps it open while this object lives.
    explicit X11Windows(_XDisplay* display);
    ~X11Windows() override;
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool Connected() const { return display_ != nullptr; }

    WindowId Foreground() override;
    Result BringToFront(WindowId window) override;
    Result SetTopmost(WindowId window) override;
    Result ClearTopmost(WindowId window) override;
    bool IsTopmost(WindowId window) override;
    bool HasKeyboard(WindowId window) override;
    WindowId FindByTitle(std::string_view title) override;
    Result ShowAndActivate(WindowId window) override;
    bool IsOpen(WindowId window) override;
    bool SameProgram(WindowId a, WindowId b) override;
    // By _NET_WM_PING, which a client answers only once it has handled every event before it.
    Handled AwaitInputHandled(WindowId window, std::chrono::milliseconds timeout) override;
    // Qt's id of a window is its X11 window.
    WindowId OwnWindow(std::uint64_t nativeId, std::string_view) override { return nativeId; }

    // Runs while a call waits for the window manager, so that the clipboard keeps being served.
    void SetServeHook(std::function<void()> hook) { serve_ = std::move(hook); }

private:
    // Xlib's Window.
    using XWindow = unsigned long;

    // Fails without a display, or with `noWindow` for window 0.
    Result Usable(WindowId window) const;
    Result SetAbove(WindowId window, bool above);
    // Restores an iconic window; fails when it has closed.
    Result Restore(XWindow target);
    // Makes `window` the active one and waits, bounded, until it is.
    Result Activate(WindowId window);
    // True when the window manager calls `target` active and the input focus is inside it.
    bool HoldsFocus(XWindow target);
    // Maps a window that is neither shown nor iconic and waits, bounded, until the window manager
    // (or, without one, the server) has taken it on. True when it was viewable already.
    bool MapIfWithdrawn(XWindow target, bool ewmh);
    // Asks the EWMH window manager to activate `target` until it is active; false on time-out.
    bool AskManagerToActivate(XWindow target);
    void RequestActivation(XWindow target);
    // Without a window manager: raises `target` and gives it the input focus; false on time-out.
    bool FocusDirectly(XWindow target, bool wasViewable);
    // Waits at most `timeout` for `done`, serving the clipboard meanwhile.
    bool WaitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done);
    WaitHooks ServeHooks() const;
    XWindow TimeWindow();

    _XDisplay* display_ = nullptr;
    bool ownsDisplay_ = false;
    XWindow timeWindow_ = 0;
    // The last focus window HoldsFocus found inside the last target, so that the window tree is
    // walked only when either changes.
    XWindow focusSeen_ = 0;
    XWindow targetSeen_ = 0;
    std::function<void()> serve_;
};

// The client window of the active top-level window (_NET_ACTIVE_WINDOW, else the top-level that
// holds the input focus); 0 when there is none.
WindowId ActiveClient(_XDisplay* display);

// True when a running EWMH window manager announces `feature` in _NET_SUPPORTED.
bool ManagerSupports(_XDisplay* display, const char* feature);
// Drops what is remembered about a connection; called before it is closed.
void ForgetDisplay(_XDisplay* display);

// The message every call of a backend part gives when it has no X display.
inline constexpr const char* NoDisplayMessage =
    "There is no X display to work with: DISPLAY is not set or the X server cannot be reached.";

} // namespace skrivo::platform::x11
