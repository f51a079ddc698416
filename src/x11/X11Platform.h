#pragma once

// The real desktop on X11: all four platform interfaces over one X display.

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace skrivo::platform::x11 {

// Opens the display named by $DISPLAY. nullptr, with `error` set to one clear line, when there is
// no X display to talk to.
std::unique_ptr<Backend> OpenDesktop(std::string& error);

} // namespace skrivo::platform::x11
