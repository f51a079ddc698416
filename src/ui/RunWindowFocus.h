#pragma once

// While a run sends keys to another program, a click on its control window (Cancel) must not take
// the keyboard focus: the window manager would give it the focus between the run's activation of
// the target and its keys, and the keys would land in our own window. The window still gets its
// mouse presses.

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace skrivo {

class NoFocusWhileRunning {
public:
    explicit NoFocusWhileRunning(QWidget& window) : window_(window.windowHandle()) {
        if (window_) {
            window_->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        }
    }
    ~NoFocusWhileRunning() {
        if (window_) {
            window_->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        }
    }
    NoFocusWhileRunning(const NoFocusWhileRunning&) = delete;
    NoFocusWhileRunning& operator=(const NoFocusWhileRunning&) = delete;

private:
    // The window may be gone when the run ends by closing it.
    QPointer<QWindow> window_;
};

} // namespace skrivo
