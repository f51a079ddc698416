#include "backends/BackendChoice.h"

namespace skrivo::backends {

std::optional<Asked> ReadBackendName(std::string_view name) {
    if (name == "x11") {
        return Asked::X11;
    }
    if (name == "wayland") {
        return Asked::Wayland;
    }
    return std::nullopt;
}

bool IsGnome(const Session& session, Offered offered) {
    if (!session.wayland || offered == Offered::All) {
        return false;
    }
    if (offered == Offered::None) {
        return true;
    }
    std::string_view rest = session.currentDesktop;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        if (rest.substr(0, colon) == "GNOME") {
            return true;
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

Choice Choose(Asked asked, const Session& session) {
    switch (asked) {
    case Asked::X11:
        return {session.x11 ? std::optional(Backend::X11) : std::nullopt, std::nullopt};
    case Asked::Wayland:
        return {session.wayland ? std::optional(Backend::Wayland) : std::nullopt, std::nullopt};
    case Asked::Automatic:
        break;
    }
    if (session.wayland) {
        return {Backend::Wayland, session.x11 ? std::optional(Backend::X11) : std::nullopt};
    }
    return {session.x11 ? std::optional(Backend::X11) : std::nullopt, std::nullopt};
}

Notice NoticeFor(Asked asked, const Session& session, Backend opened,
                 const platform::Capabilities& capabilities, Offered offered) {
    if (opened == Backend::X11) {
        if (!session.wayland) {
            return Notice::None;
        }
        return IsGnome(session, offered) ? Notice::GnomeX11ProgramsOnly : Notice::X11ProgramsOnly;
    }
    const bool lacking = !capabilities.keepAbove || !capabilities.clipboardWindows;
    return asked == Asked::Automatic && lacking ? Notice::WaylandLimits : Notice::None;
}

} // namespace skrivo::backends
