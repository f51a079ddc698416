#pragma once

// The real desktop on a wlroots Wayland compositor (sway and others): keys through a virtual
// keyboard, the clipboard through data control, windows through foreign-toplevel management, all
// over one connection.

#include "platform/Platform.h"

#include <memory>
#include <string>

namespace skrivo::platform::wayland {

// Connects to the compositor WAYLAND_DISPLAY names. nullptr, with `error` set to one clear line,
// when there is none or it lacks a protocol the backend needs (the line names them).
std::unique_ptr<Backend> OpenWaylandDesktop(std::string& error);

} // namespace skrivo::platform::wayland
