#pragma once

// The Wayland backend's logging categories, one per piece, all off by default. A user whose target
// program misbehaves switches them on (QT_LOGGING_RULES="skrivo.wayland.*.debug=true") and sends
// what they write: the compositor's globals, keys sent, activations, selections and reads.

#include <QDebug>
#include <QLoggingCategory>

namespace skrivo::platform::wayland {

Q_DECLARE_LOGGING_CATEGORY(connectionLog)
Q_DECLARE_LOGGING_CATEGORY(keysLog)
Q_DECLARE_LOGGING_CATEGORY(clipboardLog)
Q_DECLARE_LOGGING_CATEGORY(windowsLog)

} // namespace skrivo::platform::wayland
