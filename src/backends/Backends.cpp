#include "backends/Backends.h"

#include "wayland/WaylandConnection.h"
#include "wayland/WaylandPlatform.h"
#include "x11/X11Platform.h"

#include <QLoggingCategory>
#include <QString>
#include <algorithm>
#include <string_view>
#include <vector>

namespace skrivo::backends {

namespace {

Q_LOGGING_CATEGORY(backendLog, "skrivo.backend", QtInfoMsg)

void LogChoice(const platform::Platform& chosen, const Opened& opened) {
    qCInfo(backendLog).noquote() << "backend"
                                 << QString::fromUtf8(chosen.backend.data(),
                                                      qsizetype(chosen.backend.size()))
                                 << "-" << QString::fromStdString(Describe(chosen.capabilities))
                                 << (opened.reach != Reach::Everything
                                         ? "- reaches only X11 programs of this Wayland session: " +
                                               QString::fromStdString(opened.waylandUnavailable)
                                         : QString());
}

// What the compositor WAYLAND_DISPLAY names offers of wlroots' protocols for driving other
// programs; one connection, closed again before anything is created on it.
Offered AskCompositor() {
    const platform::wayland::WaylandConnection probe;
    if (!probe.Connected()) {
        return Offered::Unknown;
    }
    const std::vector<std::string> missing = probe.Missing();
    int lacking = 0;
    for (const std::string_view protocol :
         {"zwp_virtual_keyboard_manager_v1", "zwlr_data_control_manager_v1",
          "zwlr_foreign_toplevel_manager_v1"}) {
        lacking += std::any_of(missing.begin(), missing.end(), [&](const std::string& name) {
            return name.rfind(protocol, 0) == 0;
        });
    }
    return lacking == 0 ? Offered::All : lacking == 3 ? Offered::None : Offered::Some;
}

} // namespace

Opened OpenBackend(Asked asked, const Session& session, std::string& error) {
    const Choice choice = Choose(asked, session);
    Opened opened;
    if (!choice.first) {
        error = asked == Asked::Wayland ? "WAYLAND_DISPLAY is not set: this is no Wayland session"
                                        : "DISPLAY is not set";
        return opened;
    }
    // The Wayland backend drives a wlroots compositor's own programs, but the program's run
    // windows and paste hand-over have not yet been proven end to end there: it is used when asked
    // for, and a Wayland session is otherwise driven through Xwayland, where everything is.
    if (*choice.first == Backend::Wayland && asked == Asked::Wayland) {
        opened.backend = platform::wayland::OpenWaylandDesktop(error);
        if (opened.backend) {
            opened.qtPlatform = "wayland";
        } else {
            return opened;
        }
    } else if (*choice.first == Backend::Wayland) {
        if (!choice.fallback) {
            error = "this is a Wayland session without Xwayland (DISPLAY is not set); start Skrivo "
                    "with --backend wayland on a wlroots compositor such as sway";
            return opened;
        }
        opened.waylandUnavailable = "on sway and other wlroots compositors, skrivo --backend "
                                    "wayland drives their Wayland programs directly";
    }
    if (!opened.backend) {
        opened.backend = platform::x11::OpenDesktop(error);
        opened.qtPlatform = "xcb";
        if (session.wayland) {
            opened.reach = Reach::X11ProgramsOnly;
            if (opened.waylandUnavailable.empty()) {
                opened.waylandUnavailable = "--backend x11 was asked for";
            }
            if (opened.backend && IsGnome(session, AskCompositor())) {
                opened.reach = Reach::GnomeX11ProgramsOnly;
                opened.waylandUnavailable = "GNOME lets no program type into, list or raise the "
                                            "windows of its Wayland programs";
            }
        }
    }
    if (opened.backend) {
        LogChoice(opened.backend->Get(), opened);
    }
    return opened;
}

} // namespace skrivo::backends
