#include "x11/X11Log.h"

namespace skrivo::platform::x11 {

// Warnings only, unless the user asks for more.
Q_LOGGING_CATEGORY(keysLog, "skrivo.x11.keys", QtWarningMsg)
Q_LOGGING_CATEGORY(clipboardLog, "skrivo.x11.clipboard", QtWarningMsg)
Q_LOGGING_CATEGORY(windowsLog, "skrivo.x11.windows", QtWarningMsg)

QDebug operator<<(QDebug debug, WindowText window) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "0x" << Qt::hex << window.id;
    return debug;
}

} // namespace skrivo::platform::x11
