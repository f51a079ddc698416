#pragma once

// Which backend drives the session, decided from what the user asked for (--backend) and what the
// session offers, before any backend is opened. Plain C++, so that every case is tested without a
// display.

#include "platform/Platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace skrivo::backends {

enum class Asked { Automatic, X11, Wayland };

// "x11", "wayland"; nullopt for anything else.
std::optional<Asked> ReadBackendName(std::string_view name);

// What the environment says of the session.
struct Session {
    // WAYLAND_DISPLAY is set: the desktop is a Wayland compositor.
    bool wayland = false;
    // DISPLAY is set: an X server (Xwayland, in a Wayland session) is there.
    bool x11 = false;
    // XDG_CURRENT_DESKTOP: the desktops the session belongs to, colon separated ("ubuntu:GNOME").
    std::string currentDesktop;
};

enum class Backend { X11, Wayland };

struct Choice {
    // The backends to try, in order; empty when none can be.
    std::optional<Backend> first;
    std::optional<Backend> fallback;
};

// How much a Wayland compositor offers of the protocols that let one program drive the others
// (wlroots' virtual keyboard, data control and foreign-toplevel management).
enum class Offered { Unknown, None, Some, All };

// Whether a Wayland session is GNOME's, whose compositor (mutter) lets no program type into,
// list or raise the windows of native programs: XDG_CURRENT_DESKTOP names GNOME, or the
// compositor offers none of those protocols. A compositor that offers them all is not mutter,
// whatever the variable says.
bool IsGnome(const Session& session, Offered offered);

// Automatic: on Wayland the Wayland backend, with X11 (through Xwayland) behind it for a
// compositor that does not offer what the Wayland backend needs; elsewhere X11.
// Asked for one: that one only.
Choice Choose(Asked asked, const Session& session);

// What the box at start tells of the backend that was opened.
enum class Notice {
    None,
    // A Wayland session driven through Xwayland: its Wayland programs are out of reach.
    X11ProgramsOnly,
    // The same in a GNOME session, where no backend can reach them.
    GnomeX11ProgramsOnly,
    // The Wayland backend, chosen for the user, cannot do all that the X11 backend does.
    WaylandLimits,
};

// The box for backend `opened` with `capabilities`, opened for what was `asked` in `session`,
// whose compositor offers `offered`. Whoever asked for the Wayland backend chose it knowing; a
// choice made for the user says what it lacks.
Notice NoticeFor(Asked asked, const Session& session, Backend opened,
                 const platform::Capabilities& capabilities, Offered offered = Offered::Unknown);

} // namespace skrivo::backends
