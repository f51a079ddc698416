#include "ui/OwnWindows.h"

#include "ui/Timeouts.h"

#include <QWidget>
#include <chrono>
#include <thread>

namespace skrivo {

WindowId OwnWindowId(platform::Windows& windows, const QWidget& window) {
    const WId native = window.internalWinId();
    if (native == 0) {
        return 0;
    }
    return windows.OwnWindow(static_cast<std::uint64_t>(native),
                             window.windowTitle().toStdString());
}

WindowId ShownOwnWindowId(exchange::Desktop& platform, QWidget& window) {
    const auto native = static_cast<std::uint64_t>(window.winId());
    const std::string title = window.windowTitle().toStdString();
    const auto deadline = std::chrono::steady_clock::now() + timeouts::OwnWindowShownWait;
    for (;;) {
        if (const WindowId id = platform.windows.OwnWindow(native, title); id != 0) {
            return id;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        platform.system.Yield();
        std::this_thread::sleep_for(timeouts::OwnWindowShownPoll);
    }
}

} // namespace skrivo
