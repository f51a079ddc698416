#pragma once

// The real desktop on a Wayland compositor, over one connection: on wlroots compositors (sway and
// others) keys through a virtual keyboard and windows through foreign-toplevel management; on KWin
// keys through fake input and windows through Plasma window management; the clipboard through data
// control on both.

#include "platform/Platform.h"

#include <memory>
#include <string>
#include <vector>

namespace skrivo::platform::wayland {

// Connects to the compositor WAYLAND_DISPLAY names. nullptr, with `error` set to one clear line,
// when there is none or it lacks a protocol the backend needs (the line names them).
std::unique_ptr<Backend> OpenWaylandDesktop(std::string& error);

// What KWin's desktop entry for Skrivo must list for it to offer the keys and windows.
inline constexpr const char* KWinInterfaces =
    "org_kde_kwin_fake_input,org_kde_plasma_window_management";

// The line OpenWaylandDesktop gives when the compositor lacks `missing` (as
// WaylandConnection::Missing names them); on KWin it says how a program gets them.
std::string MissingProtocolsText(const std::vector<std::string>& missing, bool kwin);

} // namespace skrivo::platform::wayland
