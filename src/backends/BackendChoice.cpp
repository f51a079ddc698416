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
                 const platform::Capabilities& capabilities) {
    if (opened == Backend::X11) {
        return session.wayland ? Notice::X11ProgramsOnly : Notice::None;
    }
    const bool lacking = !capabilities.keepAbove || !capabilities.clipboardWindows;
    return asked == Asked::Automatic && lacking ? Notice::WaylandLimits : Notice::None;
}

} // namespace skrivo::backends
