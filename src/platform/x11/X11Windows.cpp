#include "platform/x11/X11Windows.h"

#include "platform/ClipboardText.h"
#include "platform/Timeouts.h"
#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace skrivo::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// EWMH _NET_WM_STATE actions and the "pager" source indication, which window managers obey
// without applying focus-stealing prevention.
constexpr long StateRemove = 0;
constexpr long StateAdd = 1;
constexpr long SourcePager = 2;

template <typename T> struct XFreeDeleter {
    void operator()(T* p) const {
        if (p) {
            XFree(p);
        }
    }
};

// The 32-bit items of a property of `type` (AnyPropertyType for any); nullopt when the window
// lacks it or has gone.
std::optional<std::vector<unsigned long>> ReadCardinals(Display* display, Window window,
                                                        Atom property, Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType,
                           &actualFormat, &count, &after, &data) != Success) {
        return std::nullopt;
    }
    std::unique_ptr<unsigned char, XFreeDeleter<unsigned char>> owner(data);
    if (actualType == None || actualFormat != 32) {
        return std::nullopt;
    }
    // Format-32 items come as longs, whatever the width of long.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    return std::vector<unsigned long>(items, items + count);
}

std::optional<std::string> ReadText(Display* display, Window window, Atom property,
                                    Atom& actualType) {
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 65536, False, AnyPropertyType, &actualType,
                           &actualFormat, &count, &after, &data) != Success) {
        return std::nullopt;
    }
    std::unique_ptr<unsigned char, XFreeDeleter<unsigned char>> owner(data);
    if (actualType == None || actualFormat != 8) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(data), count);
}

// The title as UTF-8 under each name the window carries: _NET_WM_NAME, then WM_NAME.
bool TitleIs(Display* display, Window window, std::string_view title) {
    const Atom utf8 = InternAtom(display, "UTF8_STRING");
    Atom type = None;
    if (auto name = ReadText(display, window, InternAtom(display, "_NET_WM_NAME"), type);
        name && *name == title) {
        return true;
    }
    auto name = ReadText(display, window, XA_WM_NAME, type);
    if (!name) {
        return false;
    }
    if (type == XA_STRING) {
        return Latin1ToUtf8(*name) == title;
    }
    if (type == utf8 || type != InternAtom(display, "COMPOUND_TEXT")) {
        return *name == title;
    }
    XTextProperty property{reinterpret_cast<unsigned char*>(name->data()), type, 8, name->size()};
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) < Success || !list) {
        return false;
    }
    bool equal = count > 0 && title == list[0];
    XFreeStringList(list);
    return equal;
}

std::optional<long> WmState(Display* display, Window window) {
    const Atom wmState = InternAtom(display, "WM_STATE");
    auto items = ReadCardinals(display, window, wmState, wmState);
    if (!items || items->empty()) {
        return std::nullopt;
    }
    return static_cast<long>((*items)[0]);
}

bool Exists(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0;
}

std::vector<Window> Children(Display* display, Window window, Window* parent = nullptr) {
    Window root = 0;
    Window parentWindow = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parentWindow, &children, &count) == 0) {
        return {};
    }
    std::unique_ptr<Window, XFreeDeleter<Window>> owner(children);
    if (parent) {
        *parent = parentWindow;
    }
    return std::vector<Window>(children, children + count);
}

Window ParentOf(Display* display, Window window) {
    Window parent = 0;
    Window root = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    if (children) {
        XFree(children);
    }
    return parent;
}

// The child of the root that holds `window` (the frame, for a managed window); 0 when gone.
Window TopLevelOf(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    while (window != 0 && window != root) {
        Window parent = ParentOf(display, window);
        if (parent == root) {
            return window;
        }
        window = parent;
    }
    return 0;
}

// The client inside a top-level: the first window at or below it with WM_STATE; the top-level
// itself when there is none (no window manager).
Window ClientOf(Display* display, Window topLevel) {
    std::vector<Window> queue{topLevel};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (WmState(display, queue[i])) {
            return queue[i];
        }
        for (Window child : Children(display, queue[i])) {
            queue.push_back(child);
        }
    }
    return topLevel;
}

bool SendRootMessage(Display* display, Window window, Atom type, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    int i = 0;
    for (long item : data) {
        event.xclient.data.l[i++] = item;
    }
    return XSendEvent(display, DefaultRootWindow(display), False,
                      SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
}

// Selects `mask` on a window for this connection while alive, beside what it selects already.
class EventWatch {
public:
    EventWatch(Display* display, Window window, long mask) : display_(display), window_(window) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, window_, &attributes) != 0 &&
            (attributes.your_event_mask & mask) != mask) {
            previousMask_ = attributes.your_event_mask;
            XSelectInput(display_, window_, previousMask_ | mask);
            added_ = true;
        }
    }
    ~EventWatch() {
        if (added_) {
            ErrorTrap trap(display_);
            XSelectInput(display_, window_, previousMask_);
        }
    }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

private:
    Display* display_;
    Window window_;
    long previousMask_ = 0;
    bool added_ = false;
};

// Keeps every other client of the server waiting while alive, so that a walk of the window tree
// sees one state of it.
class ServerGrab {
public:
    explicit ServerGrab(Display* display) : display_(display) { XGrabServer(display_); }
    ~ServerGrab() {
        XUngrabServer(display_);
        XFlush(display_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* display_;
};

// Waits until `done` holds or `timeout` passes, waking on every event of the connection (which are
// of no further use here) and at least every WaitServeInterval to run `serve`.
bool WaitUntil(Display* display, std::chrono::milliseconds timeout,
               const std::function<void()>& serve, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        if (serve) {
            serve();
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        pollfd pfd{ConnectionNumber(display), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(timeouts::WaitServeInterval.count()));
    }
}

bool ListsAtom(const std::optional<std::vector<unsigned long>>& items, Atom atom) {
    return items && std::find(items->begin(), items->end(), atom) != items->end();
}

// What the window manager announces, per connection. The runs ask before every key, and reading
// it costs three round trips; a window manager that starts or ends is seen within
// ManagerCheckAge.
struct ManagerRecord {
    Display* display = nullptr;
    Clock::time_point readAt;
    std::optional<std::vector<unsigned long>> supported;
};
std::mutex managerMutex;
std::vector<ManagerRecord> managerRecords;

std::optional<std::vector<unsigned long>> ReadManagerFeatures(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Atom check = InternAtom(display, "_NET_SUPPORTING_WM_CHECK");
    ErrorTrap trap(display);
    // A window manager that has ended leaves its properties on the root behind; its check window
    // names itself only while it lives.
    auto rootCheck = ReadCardinals(display, root, check, XA_WINDOW);
    if (!rootCheck || rootCheck->empty() || (*rootCheck)[0] == 0) {
        return std::nullopt;
    }
    auto selfCheck = ReadCardinals(display, (*rootCheck)[0], check, XA_WINDOW);
    if (!selfCheck || selfCheck->empty() || (*selfCheck)[0] != (*rootCheck)[0]) {
        return std::nullopt;
    }
    return ReadCardinals(display, root, InternAtom(display, "_NET_SUPPORTED"), XA_ATOM);
}

} // namespace

bool ManagerSupports(Display* display, const char* feature) {
    const auto now = Clock::now();
    std::optional<std::vector<unsigned long>> supported;
    {
        std::lock_guard lock(managerMutex);
        auto record =
            std::find_if(managerRecords.begin(), managerRecords.end(),
                         [display](const ManagerRecord& r) { return r.display == display; });
        if (record != managerRecords.end() && now - record->readAt < timeouts::ManagerCheckAge) {
            supported = record->supported;
        } else {
            supported = ReadManagerFeatures(display);
            if (record == managerRecords.end()) {
                record = managerRecords.insert(managerRecords.end(), ManagerRecord{});
                record->display = display;
            }
            record->readAt = now;
            record->supported = supported;
        }
    }
    return ListsAtom(supported, InternAtom(display, feature));
}

void ForgetDisplay(Display* display) {
    std::lock_guard lock(managerMutex);
    std::erase_if(managerRecords,
                  [display](const ManagerRecord& r) { return r.display == display; });
}

WindowId ActiveClient(Display* display) {
    if (!display) {
        return 0;
    }
    if (ManagerSupports(display, "_NET_ACTIVE_WINDOW")) {
        ErrorTrap trap(display);
        auto active = ReadCardinals(display, DefaultRootWindow(display),
                                    InternAtom(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
        if (active) {
            return active->empty() ? 0 : static_cast<Window>((*active)[0]);
        }
    }
    ErrorTrap trap(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot) {
        return 0;
    }
    Window topLevel = TopLevelOf(display, focus);
    return topLevel == 0 ? 0 : ClientOf(display, topLevel);
}

X11Windows::X11Windows() : display_(XOpenDisplay(nullptr)), ownsDisplay_(true) {}

X11Windows::X11Windows(Display* display) : display_(display) {}

X11Windows::~X11Windows() {
    if (display_ && timeWindow_) {
        XDestroyWindow(display_, timeWindow_);
        XFlush(display_);
    }
    if (display_ && ownsDisplay_) {
        ForgetDisplay(display_);
        XCloseDisplay(display_);
    }
}

WindowId X11Windows::Foreground() {
    return ActiveClient(display_);
}

Result X11Windows::BringToFront(WindowId window) {
    if (!display_) {
        return Result::Fail(NoDisplayMessage);
    }
    if (window == 0) {
        return Result::Fail("There is no window to bring to the front.");
    }
    return Activate(window);
}

Result X11Windows::ShowAndActivate(WindowId window) {
    if (!display_) {
        return Result::Fail(NoDisplayMessage);
    }
    if (window == 0) {
        return Result::Fail("There is no window to show.");
    }
    const auto target = static_cast<Window>(window);
    {
        ErrorTrap trap(display_);
        if (!Exists(display_, target)) {
            return Result::Fail("The window has closed.");
        }
        // Mapping an iconic window asks the window manager to restore it (ICCCM 4.1.4).
        if (WmState(display_, target).value_or(WithdrawnState) == IconicState) {
            XMapWindow(display_, target);
        }
        if (trap.Failed()) {
            return Result::Fail("The window could not be shown.");
        }
    }
    return Activate(window);
}

bool X11Windows::HoldsFocus(Window target) {
    ErrorTrap trap(display_);
    if (ActiveClient(display_) != target) {
        return false;
    }
    // A program started again often gets the window id it had before, so the window manager's word
    // alone may be about the old window; the input focus tells.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == None || focus == PointerRoot) {
        return false;
    }
    if (focus == target || (focus == focusSeen_ && target == targetSeen_)) {
        return true;
    }
    const Window topLevel = TopLevelOf(display_, target);
    if (topLevel == 0 || TopLevelOf(display_, focus) != topLevel) {
        return false;
    }
    focusSeen_ = focus;
    targetSeen_ = target;
    return true;
}

Result X11Windows::Activate(WindowId window) {
    const auto target = static_cast<Window>(window);
    const bool ewmh = ManagerSupports(display_, "_NET_ACTIVE_WINDOW");
    // The runs bring their target forward before every key; when it already has the focus, a
    // request to the window manager would only cost a round trip through it.
    if (ewmh && HoldsFocus(target)) {
        return Result::Ok();
    }
    focusSeen_ = 0;
    targetSeen_ = 0;

    const Window root = DefaultRootWindow(display_);
    ErrorTrap trap(display_);
    EventWatch watch(display_, root, PropertyChangeMask);
    if (!Exists(display_, target)) {
        return Result::Fail("The window has closed.");
    }

    XWindowAttributes attributes;
    XGetWindowAttributes(display_, target, &attributes);
    const bool iconic = WmState(display_, target).value_or(WithdrawnState) == IconicState;
    if (attributes.map_state == IsUnmapped && !iconic) {
        XMapWindow(display_, target);
        // A window manager ignores activation of a window it has not taken on yet.
        WaitUntil(display_, timeouts::ActivationWait, serve_, [&] {
            XWindowAttributes now;
            if (XGetWindowAttributes(display_, target, &now) == 0) {
                return true;
            }
            return ewmh ? WmState(display_, target).has_value() : now.map_state == IsViewable;
        });
    }

    auto isActive = [&] {
        if (ewmh) {
            return HoldsFocus(target);
        }
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        const Window topLevel = TopLevelOf(display_, target);
        return focus != None && focus != PointerRoot && topLevel != 0 &&
               TopLevelOf(display_, focus) == topLevel;
    };
    if (!ewmh && attributes.map_state == IsViewable && isActive()) {
        return Result::Ok();
    }

    if (ewmh) {
        auto request = [&] {
            const Time now = ServerTime();
            SendRootMessage(
                display_, target, InternAtom(display_, "_NET_ACTIVE_WINDOW"),
                {SourcePager, static_cast<long>(now), static_cast<long>(ActiveClient(display_))});
            XFlush(display_);
        };
        request();
        // openbox now and then passes over a request that comes while another window is taking
        // the focus (one being mapped, say), so it is made again until the target is active.
        const auto deadline = Clock::now() + timeouts::ActivationWait;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            if (WaitUntil(display_, std::min(left, timeouts::ActivationRetry), serve_, isActive)) {
                return Result::Ok();
            }
            if (Clock::now() < deadline) {
                request();
            }
        }
    } else {
        XRaiseWindow(display_, target);
        WaitUntil(display_, timeouts::ActivationWait, serve_, [&] {
            XWindowAttributes now;
            return XGetWindowAttributes(display_, target, &now) == 0 || now.map_state == IsViewable;
        });
        XSetInputFocus(display_, target, RevertToParent, CurrentTime);
        XFlush(display_);
        if (WaitUntil(display_, timeouts::ActivationWait, serve_, isActive)) {
            return Result::Ok();
        }
    }

    // Errors met while looking at the focus (a window that closed meanwhile) did not matter while
    // the target could still become active.
    if (!Exists(display_, target)) {
        return Result::Fail("The window has closed.");
    }
    return Result::Fail("The window did not come to the front in time.");
}

Result X11Windows::SetTopmost(WindowId window) {
    return SetAbove(window, true);
}

Result X11Windows::ClearTopmost(WindowId window) {
    return SetAbove(window, false);
}

Result X11Windows::SetAbove(WindowId window, bool above) {
    if (!display_) {
        return Result::Fail(NoDisplayMessage);
    }
    if (window == 0) {
        return Result::Fail("There is no window to move.");
    }
    const auto target = static_cast<Window>(window);
    const bool ewmh = ManagerSupports(display_, "_NET_WM_STATE_ABOVE");
    ErrorTrap trap(display_);
    if (!Exists(display_, target)) {
        return Result::Fail("The window has closed.");
    }
    if (!ewmh) {
        // Without a window manager there is no band to move into; raising is the nearest thing.
        if (above) {
            XRaiseWindow(display_, target);
        }
        return trap.Failed() ? Result::Fail("The window could not be raised.") : Result::Ok();
    }

    const Atom state = InternAtom(display_, "_NET_WM_STATE");
    const Atom aboveAtom = InternAtom(display_, "_NET_WM_STATE_ABOVE");
    if (WmState(display_, target).value_or(WithdrawnState) == WithdrawnState) {
        // The window manager reads a withdrawn window's state from the property when it maps it.
        auto items =
            ReadCardinals(display_, target, state, XA_ATOM).value_or(std::vector<unsigned long>{});
        std::erase(items, aboveAtom);
        if (above) {
            items.push_back(aboveAtom);
        }
        std::vector<long> data(items.begin(), items.end());
        XChangeProperty(display_, target, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
    } else {
        SendRootMessage(
            display_, target, state,
            {above ? StateAdd : StateRemove, static_cast<long>(aboveAtom), 0, SourcePager});
    }
    XFlush(display_);

    EventWatch watch(display_, target, PropertyChangeMask);
    const bool done = WaitUntil(display_, timeouts::StackingWait, serve_, [&] {
        return ListsAtom(ReadCardinals(display_, target, state, XA_ATOM), aboveAtom) == above;
    });
    if (done) {
        return Result::Ok();
    }
    if (!Exists(display_, target)) {
        return Result::Fail("The window has closed.");
    }
    return Result::Fail(above ? "The window could not be kept above the others."
                              : "The window could not be returned to the normal band.");
}

WindowId X11Windows::FindByTitle(std::string_view title) {
    if (!display_) {
        return 0;
    }
    ErrorTrap trap(display_);
    const Window root = DefaultRootWindow(display_);
    struct Entry {
        Window window;
        Window parent;
    };
    // Depth first, topmost first, as a user would see them. The tree is read while the server
    // serves no one else: a window the window manager moves meanwhile (into its frame when the
    // program maps it, back to the root when it unmaps it) would otherwise be missed when it left
    // a part of the tree not read yet for a part already read. Titles do not move with a window,
    // so they are read after the grab.
    std::vector<Entry> windows;
    {
        ServerGrab grab(display_);
        std::vector<Entry> stack;
        for (Window child : Children(display_, root)) {
            stack.push_back({child, root});
        }
        while (!stack.empty()) {
            const Entry entry = stack.back();
            stack.pop_back();
            windows.push_back(entry);
            for (Window child : Children(display_, entry.window)) {
                stack.push_back({child, entry.window});
            }
        }
    }
    // Windows that close meanwhile simply have no title.
    for (const Entry& entry : windows) {
        if (TitleIs(display_, entry.window, title)) {
            if (WmState(display_, entry.window) || entry.parent != root) {
                return entry.window;
            }
            return ClientOf(display_, entry.window);
        }
    }
    return 0;
}

unsigned long X11Windows::ServerTime() {
    // The server stamps a property change with its current time; an empty append changes nothing.
    if (timeWindow_ == 0) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        timeWindow_ =
            XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, CopyFromParent,
                          InputOnly, CopyFromParent, CWEventMask, &attributes);
    }
    const Atom stampAtom = InternAtom(display_, "_SKRIVO_TIME");
    XChangeProperty(display_, timeWindow_, stampAtom, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
    XFlush(display_);
    Time stamp = CurrentTime;
    const auto deadline = Clock::now() + timeouts::ServerTimeWait;
    while (stamp == CurrentTime && Clock::now() < deadline) {
        XEvent event;
        if (XCheckTypedWindowEvent(display_, timeWindow_, PropertyNotify, &event)) {
            stamp = event.xproperty.time;
            continue;
        }
        pollfd pfd{ConnectionNumber(display_), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(timeouts::WaitServeInterval.count()));
        XEventsQueued(display_, QueuedAfterReading);
    }
    return stamp;
}

} // namespace skrivo::platform::x11
