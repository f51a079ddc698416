#pragma once

// The real desktop: all four platform interfaces over one X display.

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace skrivo::platform::x11 {

class X11Desktop {
public:
    virtual ~X11Desktop() = default;
    virtual Platform& Get() = 0;
    // Call once the QApplication exists: from then on the Qt event loop serves the clipboard at
    // all times (idle, in a modal box), not only while a run waits. Without it, a program that
    // pastes what we own hangs until its own time-out and gets nothing.
    virtual void AttachToEventLoop() = 0;
};

// Opens the display named by $DISPLAY. nullptr, with `error` set to one clear line, when there is
// no X display to talk to.
std::unique_ptr<X11Desktop> OpenDesktop(std::string& error);

} // namespace skrivo::platform::x11
