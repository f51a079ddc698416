#include "platform/x11/X11Support.h"

#include "platform/Timeouts.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <vector>

namespace skrivo::platform::x11 {

namespace {

// Xlib has one error handler per process, shared by every connection, so the traps alive at a time
// are kept here; an error goes to the innermost trap of its own display.
struct TrapRecord {
    const ErrorTrap* trap;
    Display* display;
    int errorCode;
};

std::mutex trapMutex;
std::vector<TrapRecord> activeTraps;
XErrorHandler previousHandler = nullptr;

int TrapHandler(Display* display, XErrorEvent* error) {
    XErrorHandler forward = nullptr;
    {
        std::lock_guard lock(trapMutex);
        auto it = std::find_if(activeTraps.rbegin(), activeTraps.rend(),
                               [display](const TrapRecord& r) { return r.display == display; });
        if (it != activeTraps.rend()) {
            if (it->errorCode == 0) {
                it->errorCode = error->error_code;
            }
            return 0;
        }
        forward = previousHandler;
    }
    // An error on a connection that no trap watches belongs to whoever installed the handler
    // before us; Xlib's own default would end the process, so without one it is dropped.
    return forward ? forward(display, error) : 0;
}

TrapRecord* FindRecord(const ErrorTrap* trap) {
    auto it = std::find_if(activeTraps.begin(), activeTraps.end(),
                           [trap](const TrapRecord& r) { return r.trap == trap; });
    return it == activeTraps.end() ? nullptr : &*it;
}

} // namespace

void SyncIfPending(Display* display) {
    // Once the server has answered the last request sent, every error of the requests before it
    // has been read already; a round trip would bring nothing new.
    if (NextRequest(display) - 1 != LastKnownRequestProcessed(display)) {
        XSync(display, False);
    }
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    // Errors of requests made before the trap must not be charged to it.
    SyncIfPending(display_);
    std::lock_guard lock(trapMutex);
    if (activeTraps.empty()) {
        previousHandler = XSetErrorHandler(TrapHandler);
    }
    activeTraps.push_back({this, display_, 0});
}

ErrorTrap::~ErrorTrap() {
    // Errors of the trap's own requests may still be on their way; collect them before leaving.
    SyncIfPending(display_);
    std::lock_guard lock(trapMutex);
    std::erase_if(activeTraps, [this](const TrapRecord& r) { return r.trap == this; });
    if (activeTraps.empty()) {
        XSetErrorHandler(previousHandler);
        previousHandler = nullptr;
    }
}

bool ErrorTrap::Failed() {
    SyncIfPending(display_);
    return ErrorCode() != 0;
}

int ErrorTrap::ErrorCode() const {
    std::lock_guard lock(trapMutex);
    const TrapRecord* record = FindRecord(this);
    return record ? record->errorCode : 0;
}

Atom InternAtom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

namespace {

bool ListsPing(Display* display, Window client, Atom ping) {
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, client, &protocols, &count) == 0) {
        return false;
    }
    bool found = std::find(protocols, protocols + count, ping) != protocols + count;
    XFree(protocols);
    return found;
}

// The answer to a ping goes to the root with SubstructureRedirect and either SubstructureNotify
// (GTK, LibreOffice) or StructureNotify (Qt); this connection sees it only while it selects one of
// the two notify masks there. The selection is undone afterwards so that no stream of unread root
// events piles up between calls.
class PingAnswerWatch {
public:
    PingAnswerWatch(Display* display, Window root) : display_(display), root_(root) {}
    ~PingAnswerWatch() {
        if (added_) {
            ErrorTrap trap(display_);
            XSelectInput(display_, root_, previousMask_);
        }
    }
    PingAnswerWatch(const PingAnswerWatch&) = delete;
    PingAnswerWatch& operator=(const PingAnswerWatch&) = delete;

    void Start() {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, root_, &attributes) == 0 ||
            (attributes.your_event_mask & AnswerMask) == AnswerMask) {
            return;
        }
        previousMask_ = attributes.your_event_mask;
        XSelectInput(display_, root_, previousMask_ | AnswerMask);
        added_ = true;
    }

private:
    static constexpr long AnswerMask = SubstructureNotifyMask | StructureNotifyMask;

    Display* display_;
    Window root_;
    long previousMask_ = 0;
    bool added_ = false;
};

// A stamp that tells our answer from any other ping's; clients send it back unchanged.
long NextPingStamp() {
    static std::atomic<unsigned long> stamp{
        static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return static_cast<long>(++stamp & 0x7fffffffUL);
}

} // namespace

PingResult PingAndWait(Display* display, Window client, std::chrono::milliseconds timeout,
                       const std::function<void(XEvent&)>& otherEvent,
                       const std::function<void()>& idle) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    const Atom wmProtocols = InternAtom(display, "WM_PROTOCOLS");
    const Atom ping = InternAtom(display, "_NET_WM_PING");
    const Window root = DefaultRootWindow(display);
    const long stamp = NextPingStamp();

    PingAnswerWatch watch(display, root);
    {
        ErrorTrap trap(display);
        bool supported = ListsPing(display, client, ping);
        if (trap.Failed()) {
            return PingResult::Failed;
        }
        if (!supported) {
            return PingResult::Unsupported;
        }
        watch.Start();

        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = wmProtocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = static_cast<long>(client);
        XSendEvent(display, client, False, NoEventMask, &event);
        if (trap.Failed()) {
            return PingResult::Failed;
        }
    }

    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == wmProtocols &&
                event.xclient.format == 32 && static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                event.xclient.data.l[1] == stamp) {
                return PingResult::Answered;
            }
            if (otherEvent) {
                otherEvent(event);
            }
        }
        if (idle) {
            idle();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return PingResult::TimedOut;
        }
        const auto slice = idle ? std::min(left, timeouts::WaitServeInterval)
                                : std::min(left, std::chrono::milliseconds(1000));
        pollfd pfd{fd, POLLIN, 0};
        int ready = poll(&pfd, 1, static_cast<int>(slice.count()));
        if (ready < 0 && errno != EINTR) {
            return PingResult::Failed;
        }
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return PingResult::Failed;
        }
    }
}

} // namespace skrivo::platform::x11
