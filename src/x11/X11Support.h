#pragma once

// What the X11 backend's parts share, each written once: the process's X error handlers (errors
// trapped as failed calls, a broken connection marked instead of ending the process), atoms,
// reading a window property, waiting on a connection, the server's current time, and the EWMH
// ping that tells when a client has handled every event sent before it.

#include "platform/Timeouts.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace skrivo::platform::x11 {

using Clock = std::chrono::steady_clock;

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

// From now on a broken `display` runs `onBroken` (from within the Xlib call that met the break)
// instead of ending the process; every later call on it fails. Other connections keep the
// handler they had. Undone by StopWatchingForBreak once the display is closed.
void WatchForBreak(Display* display, std::function<void()> onBroken);
void StopWatchingForBreak(Display* display);

Atom InternAtom(Display* display, const char* name);

// The size of one item of `format` as Xlib hands it over (32-bit items as longs); 0 for a format
// that X does not have.
std::size_t ItemSize(int format);

// The items of format-32 data as Xlib hands it over (longs); none for another format.
std::vector<unsigned long> ItemsOf(const std::string& bytes, int format);

// A window property as Xlib hands it over.
struct Property {
    Atom type = None;
    int format = 0;
    // The items, each ItemSize(format) bytes.
    std::string bytes;

    // The items of a format-32 property (atoms, windows, numbers); none for another format.
    std::vector<unsigned long> Items() const { return ItemsOf(bytes, format); }
};

// The whole of `property` on `window`, left in place; nullopt when the window lacks it or has
// gone. Asked for one `type`, a property of another type comes back with its type and format but
// no items, as Xlib gives it.
std::optional<Property> ReadProperty(Display* display, Window window, Atom property,
                                     Atom type = AnyPropertyType);

// The items of a format-32 property of `type`; nullopt when the window lacks it, has gone or it
// has another format.
std::optional<std::vector<unsigned long>> ReadItems(Display* display, Window window, Atom property,
                                                    Atom type);

// True while `window` exists. Callers trap the error a window that has gone raises.
bool WindowExists(Display* display, Window window);

// True when windows `a` and `b` were made by one and the same client of the X server (one program's
// connection): the bits of a resource id above the server's per-client mask name its client.
bool SameClient(Display* display, Window a, Window b);

// The process id of the client that made `window`, as the server knows it (X-Resource extension);
// nullopt when the server cannot tell (no extension, a remote client, the window gone).
std::optional<long> ClientPid(Display* display, Window window);

// True when `a` and `b` belong to one program: the same client, or clients of the same process.
// LibreOffice, for one, runs its clipboard on a connection of its own.
bool SameProgram(Display* display, Window a, Window b);

// What a wait on one of our connections does besides waiting.
struct WaitHooks {
    // Each event read from the connection meanwhile; dropped when unset (keys and windows have no
    // use for theirs).
    std::function<void(XEvent&)> onEvent;
    // Runs on every pass after the events: the clipboard's own upkeep, or serving the clipboard
    // that lives on another connection.
    std::function<void()> eachPass;
    // True once the connection has broken (see WatchForBreak).
    std::function<bool()> broken;
    // The longest a pass sleeps when nothing arrives: how often `eachPass` runs, and how often a
    // condition that looks at the server's state rather than at events is asked again.
    std::chrono::milliseconds pass = timeouts::WaitServeInterval;
};

// Reads every event that has arrived and hands it to the hooks; false once the connection broke.
bool HandlePending(Display* display, const WaitHooks& hooks);

enum class WaitEnd { Done, TimedOut, Broken };

// Handles events as HandlePending does until `done()` holds or `deadline` passes, sleeping in
// poll on the connection meanwhile. The only waiting loop of the backend.
WaitEnd WaitFor(Display* display, Clock::time_point deadline, const std::function<bool()>& done,
                const WaitHooks& hooks);

// The server's current time, from the notice of an empty append to a property of `window` (ours,
// selecting PropertyChangeMask); nullopt when none came within ServerTimeWait. Other events go to
// the hooks meanwhile.
std::optional<Time> ServerTime(Display* display, Window window, const WaitHooks& hooks);

enum class PingResult { Answered, Unsupported, TimedOut, Failed };

// Sends _NET_WM_PING to the top-level client window `client` and waits up to `timeout` for the
// answer. Unsupported when the window does not list _NET_WM_PING in WM_PROTOCOLS. Every other
// event goes to the hooks meanwhile, so that a caller that serves the clipboard keeps serving it.
PingResult PingAndWait(Display* display, Window client, std::chrono::milliseconds timeout,
                       const WaitHooks& hooks);

// Selects `mask` on a window for this connection while alive, beside what it selects already.
class EventWatch {
public:
    EventWatch(Display* display, Window window, long mask);
    ~EventWatch();
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

private:
    Display* display_;
    Window window_;
    long previousMask_ = 0;
    bool added_ = false;
};

} // namespace skrivo::platform::x11
