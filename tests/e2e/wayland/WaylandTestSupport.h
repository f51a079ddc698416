#pragma once

// What the Wayland backend's end-to-end tests share: keys to send, and waiting on the backend's
// own queue, which serves the clipboard meanwhile.

#include "platform/Platform.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace waylandtest {

using skrivo::platform::KeyStroke;

inline KeyStroke Ctrl(KeyStroke stroke) {
    stroke.ctrl = true;
    return stroke;
}
inline KeyStroke Ctrl(char32_t c) {
    return Ctrl(KeyStroke::Typing(c));
}

inline std::vector<KeyStroke> Typing(const QString& text) {
    std::vector<KeyStroke> strokes;
    for (char32_t c : text.toUcs4()) {
        strokes.push_back(KeyStroke::Typing(c));
    }
    return strokes;
}

// Dispatches the backend's queue (serving the clipboard) until `done` holds or `limit` passes; the
// condition is looked at every few milliseconds, whatever the compositor sends.
inline bool Eventually(skrivo::platform::Clipboard& clipboard, const std::function<bool()>& done,
                       std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        clipboard.WaitUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)), done);
    }
    return true;
}

} // namespace waylandtest
