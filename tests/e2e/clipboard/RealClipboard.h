#pragma once

// The program's clipboard rules over the real X11 clipboard of the test's display, put together as
// the program does: the clipboard on its own connection, the windows (whose program an owner or
// requestor is, the ping) on another, the clipboard served while they wait.

#include "exchange/CellClipboard.h"
#include "exchange/Timeouts.h"
#include "linux/LinuxSystem.h"
#include "x11/X11Clipboard.h"
#include "x11/X11Keyboard.h"
#include "x11/X11Windows.h"

#include <cstddef>

struct RealClipboardParts {
    explicit RealClipboardParts(const char* displayName) : mechanism(displayName) {
        windows.SetServeHook([this] { mechanism.Serve(); });
        keyboard.SetServeHook([this] { mechanism.Serve(); });
    }
    skrivo::platform::x11::X11Clipboard mechanism;
    skrivo::platform::x11::X11Keyboard keyboard;
    skrivo::platform::x11::X11Windows windows;
    skrivo::platform::LinuxSystem system;
    skrivo::platform::Platform platform{
        keyboard, windows, mechanism, system, {true, true, true, true}, "x11"};
};

class RealClipboard : private RealClipboardParts, public skrivo::exchange::CellClipboard {
public:
    // `displayName` null: $DISPLAY.
    explicit RealClipboard(const char* displayName = nullptr,
                           std::size_t keptLimit = skrivo::timeouts::KeptFormatsLimit)
        : RealClipboardParts(displayName), CellClipboard(platform, keptLimit) {}

    bool Connected() const { return mechanism.Connected(); }
    bool AttachToEventLoop() { return mechanism.AttachToEventLoop(); }
    void Serve() { mechanism.Serve(); }
};
