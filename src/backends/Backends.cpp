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
    Backend used = Backend::X11;
    Offered offered = Offered::Unknown;
    if (*choice.first == Backend::Wayland) {
        std::string waylandError;
        opened.backend = platform::wayland::OpenWaylandDesktop(waylandError);
        if (opened.backend) {
            used = Backend::Wayland;
            opened.qtPlatform = "wayland";
        } else if (!choice.fallback) {
            if (asked != Asked::Wayland) {
                error = waylandError + " Nor is there Xwayland to drive instead (DISPLAY is not "
                                       "set).";
            } else if (session.x11) {
                error = waylandError + " Started without --backend wayland, Skrivo drives the "
                                       "programs that run as X11 programs, through Xwayland.";
            } else {
                error = waylandError;
            }
            return opened;
        } else {
            // The detail (which protocols are missing) is for the log; the box says it plainly.
            qCInfo(backendLog).noquote()
                << "the Wayland backend cannot be used:" << QString::fromStdString(waylandError);
            opened.waylandUnavailable = "this desktop does not let Skrivo type into its Wayland "
                                        "programs or read their clipboard";
        }
    }
    if (!opened.backend) {
        opened.backend = platform::x11::OpenDesktop(error);
        opened.qtPlatform = "xcb";
        if (session.wayland) {
            opened.reach = Reach::X11ProgramsOnly;
            if (opened.waylandUnavailable.empty()) {
                opened.waylandUnavailable = "--backend x11 was asked for";
            }
            offered = AskCompositor();
            if (opened.backend && IsGnome(session, offered)) {
                opened.reach = Reach::GnomeX11ProgramsOnly;
                opened.waylandUnavailable = "GNOME lets no program type into, list or raise the "
                                            "windows of its Wayland programs";
            }
        }
    }
    if (opened.backend) {
        const platform::Platform& chosen = opened.backend->Get();
        opened.notice = NoticeFor(asked, session, used, chosen.capabilities, offered);
        LogChoice(chosen, opened);
    }
    return opened;
}

} // namespace skrivo::backends
