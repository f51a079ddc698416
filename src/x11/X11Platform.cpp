#include "x11/X11Platform.h"

#include "x11/X11Clipboard.h"
#include "x11/X11Keyboard.h"
#include "x11/X11Support.h"
#include "linux/LinuxSystem.h"
#include "x11/X11Windows.h"

namespace skrivo::platform::x11 {

namespace {

// The ping answers whether a client has handled what was sent before it; EWMH lists, activates and
// finds windows; every selection owner and requestor is a window of its client.
Capabilities X11Capabilities() {
    Capabilities capabilities;
    capabilities.inputHandled = true;
    capabilities.windowList = true;
    capabilities.clipboardWindows = true;
    capabilities.keepAbove = true;
    return capabilities;
}

// The shared connection, closed only after everything that uses it: members are destroyed in
// reverse order, so it is declared first.
class Connection {
public:
    explicit Connection(Display* display) : display_(display) {}
    ~Connection() {
        ForgetDisplay(display_);
        XCloseDisplay(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    Display* display_;
};

class Desktop final : public Backend {
public:
    explicit Desktop(Display* display)
        : connection_(display), keyboard_(display),
          windows_(display),
          platform_{keyboard_, windows_, clipboard_, system_, X11Capabilities(), "x11"} {
        // Whatever waits (keys, window manager, yields) keeps serving the clipboard: a program
        // that pastes from us asks for the text while we wait for it.
        auto serve = [this] { clipboard_.Serve(); };
        keyboard_.SetServeHook(serve);
        windows_.SetServeHook(serve);
        system_.SetYieldHook(serve);
    }
    bool Connected() const { return clipboard_.Connected(); }
    Platform& Get() override { return platform_; }
    void AttachToEventLoop() override { (void)clipboard_.AttachToEventLoop(); }

private:
    // Keys and windows share one connection; the clipboard keeps its own.
    Connection connection_;
    X11Keyboard keyboard_;
    X11Windows windows_;
    X11Clipboard clipboard_;
    LinuxSystem system_;
    Platform platform_;
};

} // namespace

std::unique_ptr<Backend> OpenDesktop(std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = NoDisplayMessage;
        return nullptr;
    }
    auto desktop = std::make_unique<Desktop>(display);
    if (!desktop->Connected()) {
        error = NoDisplayMessage;
        return nullptr;
    }
    return desktop;
}

} // namespace skrivo::platform::x11
