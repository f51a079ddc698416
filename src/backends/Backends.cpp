#include "backends/Backends.h"

#include "x11/X11Platform.h"

#include <QLoggingCategory>
#include <QString>

namespace skrivo::backends {

namespace {

Q_LOGGING_CATEGORY(backendLog, "skrivo.backend", QtInfoMsg)

// The Wayland backend needs a compositor that lets one program type into another and list its
// windows; this build has none yet, so a Wayland session is driven through Xwayland.
std::unique_ptr<platform::Backend> OpenWayland(std::string& error) {
    error = "this build of Skrivo drives Wayland sessions only through Xwayland";
    return nullptr;
}

void LogChoice(const platform::Platform& chosen, const Opened& opened) {
    qCInfo(backendLog).noquote()
        << "backend" << QString::fromUtf8(chosen.backend.data(), qsizetype(chosen.backend.size()))
        << "-" << QString::fromStdString(Describe(chosen.capabilities))
        << (opened.reach == Reach::X11ProgramsOnly
                ? "- reaches only X11 programs of this Wayland session: " +
                      QString::fromStdString(opened.waylandUnavailable)
                : QString());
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
    if (*choice.first == Backend::Wayland) {
        opened.backend = OpenWayland(error);
        if (opened.backend) {
            opened.qtPlatform = "wayland";
        } else if (choice.fallback) {
            opened.waylandUnavailable = error;
            error.clear();
        } else {
            return opened;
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
        }
    }
    if (opened.backend) {
        LogChoice(opened.backend->Get(), opened);
    }
    return opened;
}

} // namespace skrivo::backends
