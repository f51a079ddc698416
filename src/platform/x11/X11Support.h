#pragma once

// Small pieces the X11 backend's parts share: trapping X errors as failed calls, atoms, and the
// EWMH ping that tells when a client has handled every event sent before it.

#include <X11/Xlib.h>
#include <chrono>
#include <functional>

namespace skrivo::platform::x11 {

// XSync, skipped when the server has already answered the last request sent.
void SyncIfPending(Display* display);

// While alive, X errors on `display` are recorded instead of ending the process (the previous
// handler is restored afterwards). Failed() syncs with the server first.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool Failed();
    int ErrorCode() const;

private:
    Display* display_;
};

Atom InternAtom(Display* display, const char* name);

enum class PingResult { Answered, Unsupported, TimedOut, Failed };

// Sends _NET_WM_PING to the top-level client window `client` and waits up to `timeout` for the
// answer. Unsupported when the window does not list _NET_WM_PING in WM_PROTOCOLS. Every other
// event that arrives on `display` meanwhile is handed to `otherEvent` (when set), so a caller
// that serves the clipboard keeps serving it while it waits. `idle` (when set) runs at least every
// WaitServeInterval meanwhile, for a caller whose clipboard lives on another connection.
PingResult PingAndWait(Display* display, Window client, std::chrono::milliseconds timeout,
                       const std::function<void(XEvent&)>& otherEvent = {},
                       const std::function<void()>& idle = {});

} // namespace skrivo::platform::x11
