#pragma once

// The X11 backend's logging categories, one per piece, all off by default. A user whose target
// program misbehaves switches them on (QT_LOGGING_RULES="skrivo.x11.*.debug=true") and sends
// what they write: keys sent and how their wait ended, activations, clipboard conversions and
// owner changes, the paste hand-over.
//
// Include before any Xlib header: Xlib's macros (Status, Bool) break Qt's headers.

#include <QDebug>
#include <QLoggingCategory>

namespace skrivo::platform::x11 {

Q_DECLARE_LOGGING_CATEGORY(keysLog)
Q_DECLARE_LOGGING_CATEGORY(clipboardLog)
Q_DECLARE_LOGGING_CATEGORY(windowsLog)

// A window id, logged as the X tools print it (0x2a00004).
struct WindowText {
    explicit WindowText(unsigned long window) : id(window) {}
    unsigned long id;
};
QDebug operator<<(QDebug debug, WindowText window);

} // namespace skrivo::platform::x11
