#pragma once

// The harness's own view of the X display, independent of the code under test: windows by exact
// title, the active window, activation, the EWMH ping that tells when a client has handled every
// event sent before it, and CLIPBOARD owner changes.

#include <QPoint>
#include <QSize>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

typedef struct _XDisplay Display;

namespace skrivo::e2e {

using WindowId = std::uint64_t;
using std::chrono::milliseconds;

class XObserver {
public:
    XObserver();
    ~XObserver();
    XObserver(const XObserver&) = delete;
    XObserver& operator=(const XObserver&) = delete;

    // False when there is no display to connect to.
    bool Connected() const { return display_ != nullptr; }

    // A window anywhere in the tree, unmapped ones included, whose _NET_WM_NAME or WM_NAME is
    // exactly `title`; a client window (one with WM_STATE) is preferred. 0 when none.
    WindowId FindWindow(const QString& title);
    WindowId WaitForWindow(const QString& title, milliseconds timeout);
    bool WaitForWindowGone(const QString& title, milliseconds timeout);
    bool Exists(WindowId window);
    // Mapped, and every window it sits in too: the window is on the screen. (Skrivo hides its run
    // windows at the end of a run rather than destroying them.)
    bool IsShown(WindowId window);
    // The size of `window` itself, its frame left out; empty when it does not exist.
    QSize Size(WindowId window);
    // Where the top-left corner of `window` itself is on the screen; nullopt when it does not
    // exist.
    std::optional<QPoint> Position(WindowId window);
    QString Title(WindowId window);

    // _NET_ACTIVE_WINDOW of the root; 0 when none.
    WindowId ActiveWindow();
    // Asks the window manager to activate `window` and waits until it is active and has the
    // keyboard focus.
    bool Activate(WindowId window, milliseconds timeout);
    // Asks the window manager to close `window` (_NET_CLOSE_WINDOW), as its close button does.
    bool RequestClose(WindowId window);
    // True when the keyboard focus is on `window` or inside it.
    bool HasFocus(WindowId window);
    // Wait until `window` is the active window, or until it has the keyboard focus; false when
    // `timeout` ran out first. Neither asks for anything: the test or the program does that.
    bool WaitForActive(WindowId window, milliseconds timeout);
    bool WaitForFocus(WindowId window, milliseconds timeout);
    // True when `window` is in the _NET_WM_STATE_ABOVE band.
    bool IsAbove(WindowId window);
    bool HasProtocol(WindowId window, const char* protocol);
    // True when the point (x, y) of `window` shows `window`: no other top-level window is stacked
    // over it there.
    bool IsOnTopAt(WindowId window, int x, int y);

    // Sends _NET_WM_PING to `window` and waits for its answer: true when it came in time.
    bool Ping(WindowId window, milliseconds timeout);

    // Counts CLIPBOARD owner changes (XFixes) seen so far; each call looks for new events first.
    int ClipboardChanges();
    // Waits until ClipboardChanges() exceeds `seen`.
    bool WaitForClipboardChange(int seen, milliseconds timeout);

    // Looks at `condition` each time events arrive and at least every `step` until it holds: true
    // then, false when `timeout` ran out first. The events seen meanwhile are counted as usual.
    bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout,
                   milliseconds step = milliseconds(50));

private:
    // Handles the events that have arrived; returns how many.
    int Drain();
    int DrainQueue();
    bool WaitForEvent(std::chrono::steady_clock::time_point deadline);
    unsigned long Intern(const char* name);

    Display* display_ = nullptr;
    int fixesEventBase_ = -1;
    int clipboardChanges_ = 0;
    long pingSerial_ = 0;
    WindowId pingWindow_ = 0;
    bool pingAnswered_ = false;
};

} // namespace skrivo::e2e
