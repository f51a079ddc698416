#include "x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>

// The connection's resource-id mask, read in SameClient. Xlibint.h defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace skrivo::platform::x11 {

namespace {

// Xlib has one error handler and one I/O error handler per process, shared by every connection.
// What our connections want of them is kept here: the traps alive at a time (an error goes to the
// innermost trap of its own display) and the connections that mark themselves broken.
struct TrapRecord {
    const ErrorTrap* trap;
    Display* display;
    int errorCode;
};

std::mutex handlerMutex;
std::vector<TrapRecord> activeTraps;
XErrorHandler previousHandler = nullptr;
std::map<Display*, std::function<void()>> breakWatchers;
XIOErrorHandler previousIoHandler = nullptr;

int TrapHandler(Display* display, XErrorEvent* error) {
    XErrorHandler forward = nullptr;
    {
        std::lock_guard lock(handlerMutex);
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

// Xlib's default for a broken connection ends the process. A watched connection returns from here
// to its exit handler, which marks it broken; every other one keeps the handler it had.
int IoErrorHandler(Display* display) {
    XIOErrorHandler forward = nullptr;
    {
        std::lock_guard lock(handlerMutex);
        if (breakWatchers.count(display) != 0) {
            return 0;
        }
        forward = previousIoHandler;
    }
    return forward ? forward(display) : 0;
}

void CallBreakWatcher(Display* display, void*) {
    std::function<void()> onBroken;
    {
        std::lock_guard lock(handlerMutex);
        if (auto it = breakWatchers.find(display); it != breakWatchers.end()) {
            onBroken = it->second;
        }
    }
    if (onBroken) {
        onBroken();
    }
}

// A reply this large reads any title, list or cell in one request; a larger value takes a
// second one for the rest.
constexpr long FirstReadWords = 16384;

template <typename T> struct XFreeDeleter {
    void operator()(T* p) const {
        if (p) {
            XFree(p);
        }
    }
};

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
    std::lock_guard lock(handlerMutex);
    if (activeTraps.empty()) {
        previousHandler = XSetErrorHandler(TrapHandler);
    }
    activeTraps.push_back({this, display_, 0});
}

ErrorTrap::~ErrorTrap() {
    // Errors of the trap's own requests may still be on their way; collect them before leaving.
    SyncIfPending(display_);
    std::lock_guard lock(handlerMutex);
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
    std::lock_guard lock(handlerMutex);
    const TrapRecord* record = FindRecord(this);
    return record ? record->errorCode : 0;
}

void WatchForBreak(Display* display, std::function<void()> onBroken) {
    {
        std::lock_guard lock(handlerMutex);
        if (breakWatchers.empty()) {
            previousIoHandler = XSetIOErrorHandler(IoErrorHandler);
        }
        breakWatchers[display] = std::move(onBroken);
    }
    XSetIOErrorExitHandler(display, CallBreakWatcher, nullptr);
}

void StopWatchingForBreak(Display* display) {
    std::lock_guard lock(handlerMutex);
    breakWatchers.erase(display);
    if (breakWatchers.empty()) {
        XSetIOErrorHandler(previousIoHandler);
        previousIoHandler = nullptr;
    }
}

Atom InternAtom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

std::size_t ItemSize(int format) {
    switch (format) {
    case 8:
        return 1;
    case 16:
        return sizeof(short);
    case 32:
        return sizeof(long);
    default:
        return 0;
    }
}

std::vector<unsigned long> ItemsOf(const std::string& bytes, int format) {
    if (format != 32) {
        return {};
    }
    const auto* items = reinterpret_cast<const unsigned long*>(bytes.data());
    return std::vector<unsigned long>(items, items + bytes.size() / sizeof(long));
}

std::optional<Property> ReadProperty(Display* display, Window window, Atom property, Atom type) {
    Property result;
    long offset = 0;
    long length = FirstReadWords;
    for (;;) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, length, False, type, &actualType,
                               &format, &count, &after, &data) != Success) {
            return std::nullopt;
        }
        std::unique_ptr<unsigned char, XFreeDeleter<unsigned char>> owner(data);
        if (actualType == None) {
            return std::nullopt;
        }
        result.type = actualType;
        result.format = format;
        if (type != AnyPropertyType && actualType != type) {
            return result;
        }
        result.bytes.append(reinterpret_cast<const char*>(data), count * ItemSize(format));
        if (after == 0) {
            return result;
        }
        // More remains only after a reply of the full length asked for.
        offset += length;
        length = static_cast<long>((after + 3) / 4);
    }
}

std::optional<std::vector<unsigned long>> ReadItems(Display* display, Window window, Atom property,
                                                    Atom type) {
    std::optional<Property> read = ReadProperty(display, window, property, type);
    if (!read || read->format != 32) {
        return std::nullopt;
    }
    return read->Items();
}

bool HandlePending(Display* display, const WaitHooks& hooks) {
    auto broken = [&hooks] { return hooks.broken && hooks.broken(); };
    for (;;) {
        while (!broken() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (hooks.onEvent) {
                hooks.onEvent(event);
            }
        }
        if (broken()) {
            return false;
        }
        if (hooks.eachPass) {
            hooks.eachPass();
        }
        // What the pass asked of the server may have brought more events along, which the socket
        // would not show to poll.
        if (XQLength(display) == 0) {
            return true;
        }
    }
}

WaitEnd WaitFor(Display* display, Clock::time_point deadline, const std::function<bool()>& done,
                const WaitHooks& hooks) {
    const int fd = ConnectionNumber(display);
    for (;;) {
        if (!HandlePending(display, hooks)) {
            return WaitEnd::Broken;
        }
        if (done()) {
            return WaitEnd::Done;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return WaitEnd::TimedOut;
        }
        // Replies that `done` waited for may have brought events along.
        if (XQLength(display) > 0) {
            continue;
        }
        const auto sleep = std::min(std::chrono::ceil<std::chrono::milliseconds>(left), hooks.pass);
        pollfd pfd{fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(sleep.count()));
        if ((ready < 0 && errno != EINTR) ||
            (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)) {
            return WaitEnd::Broken;
        }
    }
}

std::optional<Time> ServerTime(Display* display, Window window, const WaitHooks& hooks) {
    // The server stamps a property change with its current time; an empty append changes nothing.
    const Atom stampAtom = InternAtom(display, "_SKRIVO_TIME");
    XChangeProperty(display, window, stampAtom, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    std::optional<Time> stamp;
    WaitHooks watching = hooks;
    watching.onEvent = [&](XEvent& event) {
        if (!stamp && event.type == PropertyNotify && event.xproperty.window == window &&
            event.xproperty.atom == stampAtom) {
            stamp = event.xproperty.time;
        } else if (hooks.onEvent) {
            hooks.onEvent(event);
        }
    };
    const auto stamped = [&] { return stamp.has_value(); };
    WaitFor(display, Clock::now() + timeouts::ServerTimeWait, stamped, watching);
    return stamp;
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

// A stamp that tells our answer from any other ping's; clients send it back unchanged.
long NextPingStamp() {
    static std::atomic<unsigned long> stamp{
        static_cast<unsigned long>(Clock::now().time_since_epoch().count())};
    return static_cast<long>(++stamp & 0x7fffffffUL);
}

} // namespace

PingResult PingAndWait(Display* display, Window client, std::chrono::milliseconds timeout,
                       const WaitHooks& hooks) {
    const auto deadline = Clock::now() + timeout;
    const Atom wmProtocols = InternAtom(display, "WM_PROTOCOLS");
    const Atom ping = InternAtom(display, "_NET_WM_PING");
    const long stamp = NextPingStamp();

    // The answer goes to the root with SubstructureRedirect and either SubstructureNotify (GTK,
    // LibreOffice) or StructureNotify (Qt); this connection sees it only while it selects one of
    // the two there. The selection is undone afterwards so that no stream of unread root events
    // piles up between calls.
    std::optional<EventWatch> answerWatch;
    {
        ErrorTrap trap(display);
        bool supported = ListsPing(display, client, ping);
        if (trap.Failed()) {
            return PingResult::Failed;
        }
        if (!supported) {
            return PingResult::Unsupported;
        }
        answerWatch.emplace(display, DefaultRootWindow(display),
                            SubstructureNotifyMask | StructureNotifyMask);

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

    bool answered = false;
    WaitHooks watching = hooks;
    watching.onEvent = [&](XEvent& event) {
        if (event.type == ClientMessage && event.xclient.message_type == wmProtocols &&
            event.xclient.format == 32 && static_cast<Atom>(event.xclient.data.l[0]) == ping &&
            event.xclient.data.l[1] == stamp) {
            answered = true;
        } else if (hooks.onEvent) {
            hooks.onEvent(event);
        }
    };
    const auto isAnswered = [&] { return answered; };
    switch (WaitFor(display, deadline, isAnswered, watching)) {
    case WaitEnd::Done:
        return PingResult::Answered;
    case WaitEnd::TimedOut:
        return PingResult::TimedOut;
    case WaitEnd::Broken:
        break;
    }
    return PingResult::Failed;
}

EventWatch::EventWatch(Display* display, Window window, long mask)
    : display_(display), window_(window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes) != 0 &&
        (attributes.your_event_mask & mask) != mask) {
        previousMask_ = attributes.your_event_mask;
        XSelectInput(display_, window_, previousMask_ | mask);
        added_ = true;
    }
}

EventWatch::~EventWatch() {
    if (added_) {
        ErrorTrap trap(display_);
        XSelectInput(display_, window_, previousMask_);
    }
}

bool WindowExists(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0;
}

bool SameClient(Display* display, Window a, Window b) {
    if (a == None || b == None) {
        return false;
    }
    // The server hands every client the same mask at connection set-up; ids differ only below it.
    const XID clientBits = ~display->resource_mask;
    return (a & clientBits) == (b & clientBits);
}

namespace {

// The element type of the X-Resource request that names a client by one of its windows, taken
// from the call's own signature.
template <class Call> struct ClientQueryOf;
template <class Answer, class Query, class... Rest>
struct ClientQueryOf<Answer (*)(Display*, long, Query*, Rest...)> {
    using Type = Query;
};
using ClientQuery = ClientQueryOf<decltype(&XResQueryClientIds)>::Type;

} // namespace

std::optional<long> ClientPid(Display* display, Window window) {
    int eventBase = 0;
    int errorBase = 0;
    if (window == None || !XResQueryExtension(display, &eventBase, &errorBase)) {
        return std::nullopt;
    }
    ErrorTrap trap(display);
    ClientQuery query{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    std::optional<long> pid;
    if (XResQueryClientIds(display, 1, &query, &count, &ids) == Success) {
        for (long i = 0; i < count && !pid; ++i) {
            if (const pid_t found = XResGetClientPid(&ids[i]); found > 0) {
                pid = found;
            }
        }
        XResClientIdsDestroy(count, ids);
    }
    if (trap.Failed()) {
        return std::nullopt;
    }
    return pid;
}

bool SameProgram(Display* display, Window a, Window b) {
    if (SameClient(display, a, b)) {
        return true;
    }
    const std::optional<long> pidA = ClientPid(display, a);
    return pidA && pidA == ClientPid(display, b);
}

} // namespace skrivo::platform::x11
