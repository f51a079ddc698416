#pragma once

// The one place that picks the desktop backend the program runs on. Only this layer and the
// backends' own tests see a backend's headers; everything else talks to platform::Platform.

#include "backends/BackendChoice.h"
#include "platform/Platform.h"

#include <memory>
#include <string>

namespace skrivo::backends {

// How far the backend that was opened reaches into the session.
enum class Reach {
    // Every program of the session.
    Everything,
    // A Wayland session driven through Xwayland: only programs that run as X11 programs.
    X11ProgramsOnly,
    // The same in a GNOME session, where no backend can drive the native programs.
    GnomeX11ProgramsOnly,
};

struct Opened {
    std::unique_ptr<platform::Backend> backend;
    Reach reach = Reach::Everything;
    // Why the Wayland backend was not used where X11 stands in for it, for the log and the box.
    std::string waylandUnavailable;
    // What the box at start tells of it.
    Notice notice = Notice::None;
    // Qt's platform plugin for the program's own windows, on the backend's side of the session.
    const char* qtPlatform = "xcb";
};

// Opens the backend `asked` for, or the one that suits `session`; logs the choice and what it can
// do (category skrivo.backend). No backend, with `error` set to one clear line, when there is no
// desktop to talk to.
Opened OpenBackend(Asked asked, const Session& session, std::string& error);

} // namespace skrivo::backends
