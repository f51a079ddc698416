#include "backends/Backends.h"

#include "wayland/WaylandPlatform.h"
#include "x11/X11Platform.h"

#include <QLoggingCategory>
#include <QString>

namespace skrivo::backends {

namespace {

Q_LOGGING_CATEGORY(backendLog, "skrivo.backend", QtInfoMsg)

void LogChoice(const platform::Platform& chosen, const Opened& opened) {
    qCInfo(backendLog).noquote() << "backend"
                                 << QString::fromUtf8(chosen.backend.data(),
                                                      qsizetype(chosen.backend.size()))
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
    Backend used = Backend::X11;
    if (*choice.first == Backend::Wayland) {
        std::string waylandError;
        opened.backend = platform::wayland::OpenWaylandDesktop(waylandError);
        if (opened.backend) {
            used = Backend::Wayland;
            opened.qtPlatform = "wayland";
        } else if (!choice.fallback) {
            error = asked == Asked::Wayland
                        ? waylandError
                        : waylandError + " Nor is there Xwayland to drive instead (DISPLAY is not "
                                         "set).";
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
        }
    }
    if (opened.backend) {
        const platform::Platform& chosen = opened.backend->Get();
        opened.notice = NoticeFor(asked, session, used, chosen.capabilities);
        LogChoice(chosen, opened);
    }
    return opened;
}

} // namespace skrivo::backends
