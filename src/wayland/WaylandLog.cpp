#include "wayland/WaylandLog.h"

namespace skrivo::platform::wayland {

// Warnings only, unless the user asks for more.
Q_LOGGING_CATEGORY(connectionLog, "skrivo.wayland.connection", QtWarningMsg)
Q_LOGGING_CATEGORY(keysLog, "skrivo.wayland.keys", QtWarningMsg)
Q_LOGGING_CATEGORY(clipboardLog, "skrivo.wayland.clipboard", QtWarningMsg)
Q_LOGGING_CATEGORY(windowsLog, "skrivo.wayland.windows", QtWarningMsg)

} // namespace skrivo::platform::wayland
