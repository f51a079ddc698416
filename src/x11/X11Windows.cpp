#include "x11/X11Windows.h"

#include "platform/ClipboardText.h"
#include "platform/Timeouts.h"
#include "x11/X11Log.h"
#include "x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace skrivo::platform::x11 {

namespace {

// EWMH _NET_WM_STATE actions and the "pager" source indication, which window managers obey
// without applying focus-stealing prevention.
constexpr long StateRemove = 0;
constexpr long StateAdd = 1;
constexpr long SourcePager = 2;

// The title as UTF-8 under each name the window carries: _NET_WM_NAME, then WM_NAME.
bool TitleIs(Display* display, Window window, std::string_view title) {
    const Atom utf8 = InternAtom(display, "UTF8_STRING");
    if (auto name = ReadProperty(display, window, InternAtom(display, "_NET_WM_NAME"));
        name && name->format == 8 && name->bytes == title) {
        return true;
    }
    auto name = ReadProperty(display, window, XA_WM_NAME);
    if (!name || name->format != 8) {
        return false;
    }
    const Atom type = name->type;
    if (type == XA_STRING) {
        return Latin1ToUtf8(name->bytes) == title;
    }
    if (type == utf8 || type != InternAtom(display, "COMPOUND_TEXT")) {
        return name->bytes == title;
    }
    XTextProperty property{reinterpret_cast<unsigned char*>(name->bytes.data()), type, 8,
                           name->bytes.size()};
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
    auto items = ReadItems(display, window, wmState, wmState);
    if (!items || items->empty()) {
        return std::nullopt;
    }
    return static_cast<long>((*items)[0]);
}

struct TreeLinks {
    Window parent = 0;
    std::vector<Window> children; // bottom first, as the server stacks them
};

// Where `window` sits in the window tree; nullopt when it has gone.
std::optional<TreeLinks> QueryTree(Display* display, Window window) {
    Window root = 0;
    TreeLinks links;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &links.parent, &children, &count) == 0) {
        return std::nullopt;
    }
    if (children) {
        links.children.assign(children, children + count);
        XFree(children);
    }
    return links;
}

std::vector<Window> Children(Display* display, Window window) {
    std::optional<TreeLinks> links = QueryTree(display, window);
    return links ? std::move(links->children) : std::vector<Window>{};
}

Window ParentOf(Display* display, Window window) {
    std::optional<TreeLinks> links = QueryTree(display, window);
    return links ? links->parent : 0;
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

bool SameTopLevel(Display* display, Window a, Window b) {
    const Window topLevel = TopLevelOf(display, b);
    return topLevel != 0 && TopLevelOf(display, a) == topLevel;
}

// True when the input focus is inside the top-level that holds `target`.
bool FocusIsWithin(Display* display, Window target) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus != None && focus != PointerRoot && SameTopLevel(display, focus, target);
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
    auto rootCheck = ReadItems(display, root, check, XA_WINDOW);
    if (!rootCheck || rootCheck->empty() || (*rootCheck)[0] == 0) {
        return std::nullopt;
    }
    auto selfCheck = ReadItems(display, (*rootCheck)[0], check, XA_WINDOW);
    if (!selfCheck || selfCheck->empty() || (*selfCheck)[0] != (*rootCheck)[0]) {
        return std::nullopt;
    }
    return ReadItems(display, root, InternAtom(display, "_NET_SUPPORTED"), XA_ATOM);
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
        auto active = ReadItems(display, DefaultRootWindow(display),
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

Result X11Windows::Usable(WindowId window) const {
    if (!display_) {
        return Result::Fail(FailureKind::NoConnection);
    }
    if (window == 0) {
        return Result::Fail(FailureKind::NoWindow);
    }
    return Result::Ok();
}

Result X11Windows::BringToFront(WindowId window) {
    if (Result usable = Usable(window); !usable) {
        return usable;
    }
    return Activate(window);
}

Result X11Windows::ShowAndActivate(WindowId window) {
    if (Result usable = Usable(window); !usable) {
        return usable;
    }
    if (Result restored = Restore(static_cast<Window>(window)); !restored) {
        return restored;
    }
    return Activate(window);
}

Result X11Windows::Restore(Window target) {
    ErrorTrap trap(display_);
    if (!WindowExists(display_, target)) {
        return Result::Fail(FailureKind::WindowGone);
    }
    // Mapping an iconic window asks the window manager to restore it (ICCCM 4.1.4).
    if (WmState(display_, target).value_or(WithdrawnState) == IconicState) {
        qCDebug(windowsLog) << "restoring" << WindowText(target) << "from an icon";
        XMapWindow(display_, target);
    }
    if (trap.Failed()) {
        return Result::Fail(FailureKind::NotStacked, "not shown");
    }
    return Result::Ok();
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
    if (!SameTopLevel(display_, focus, target)) {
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
        qCDebug(windowsLog) << WindowText(target) << "is active already";
        return Result::Ok();
    }
    focusSeen_ = 0;
    targetSeen_ = 0;

    const auto started = Clock::now();
    auto ms = [&started] {
        return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    };
    qCDebug(windowsLog) << "activating" << WindowText(target)
                        << (ewmh ? "through the window manager" : "without a window manager")
                        << "- active now:" << WindowText(ActiveClient(display_));
    ErrorTrap trap(display_);
    EventWatch watch(display_, DefaultRootWindow(display_), PropertyChangeMask);
    if (!WindowExists(display_, target)) {
        qCDebug(windowsLog) << WindowText(target) << "has closed";
        return Result::Fail(FailureKind::WindowGone);
    }
    const bool wasViewable = MapIfWithdrawn(target, ewmh);
    const bool active = ewmh ? AskManagerToActivate(target) : FocusDirectly(target, wasViewable);
    if (active) {
        qCDebug(windowsLog) << WindowText(target) << "active after" << ms() << "ms";
        return Result::Ok();
    }
    // Errors met while looking at the focus (a window that closed meanwhile) did not matter while
    // the target could still become active.
    if (!WindowExists(display_, target)) {
        qCDebug(windowsLog) << WindowText(target) << "closed while being activated";
        return Result::Fail(FailureKind::WindowGone);
    }
    qCDebug(windowsLog) << WindowText(target) << "not active after" << ms()
                        << "ms; active instead:" << WindowText(ActiveClient(display_));
    return Result::Fail(FailureKind::NotActivated, {}, true);
}

bool X11Windows::MapIfWithdrawn(Window target, bool ewmh) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, target, &attributes);
    const bool iconic = WmState(display_, target).value_or(WithdrawnState) == IconicState;
    if (attributes.map_state == IsUnmapped && !iconic) {
        qCDebug(windowsLog) << "mapping" << WindowText(target) << "before activating it";
        XMapWindow(display_, target);
        // A window manager ignores activation of a window it has not taken on yet.
        WaitUntil(timeouts::ActivationWait, [&] {
            XWindowAttributes now;
            if (XGetWindowAttributes(display_, target, &now) == 0) {
                return true;
            }
            return ewmh ? WmState(display_, target).has_value() : now.map_state == IsViewable;
        });
    }
    return attributes.map_state == IsViewable;
}

bool X11Windows::AskManagerToActivate(Window target) {
    // openbox now and then passes over a request that comes while another window is taking the
    // focus (one being mapped, say), so it is made again until the target is active.
    const auto deadline = Clock::now() + timeouts::ActivationWait;
    for (auto left = timeouts::ActivationWait; left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())) {
        RequestActivation(target);
        if (WaitUntil(std::min(left, timeouts::ActivationRetry),
                      [&] { return HoldsFocus(target); })) {
            return true;
        }
    }
    return false;
}

void X11Windows::RequestActivation(Window target) {
    const Time now = ServerTime(display_, TimeWindow(), ServeHooks()).value_or(CurrentTime);
    qCDebug(windowsLog) << "asking the window manager to activate" << WindowText(target)
                        << "at server time" << now;
    SendRootMessage(
        display_, target, InternAtom(display_, "_NET_ACTIVE_WINDOW"),
        {SourcePager, static_cast<long>(now), static_cast<long>(ActiveClient(display_))});
    XFlush(display_);
}

bool X11Windows::FocusDirectly(Window target, bool wasViewable) {
    auto focused = [&] { return FocusIsWithin(display_, target); };
    if (wasViewable && focused()) {
        return true;
    }
    qCDebug(windowsLog) << "raising" << WindowText(target) << "and giving it the input focus";
    XRaiseWindow(display_, target);
    WaitUntil(timeouts::ActivationWait, [&] {
        XWindowAttributes now;
        return XGetWindowAttributes(display_, target, &now) == 0 || now.map_state == IsViewable;
    });
    XSetInputFocus(display_, target, RevertToParent, CurrentTime);
    XFlush(display_);
    return WaitUntil(timeouts::ActivationWait, focused);
}

WaitHooks X11Windows::ServeHooks() const {
    WaitHooks hooks;
    hooks.eachPass = serve_;
    return hooks;
}

bool X11Windows::WaitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    return WaitFor(display_, Clock::now() + timeout, done, ServeHooks()) == WaitEnd::Done;
}

bool X11Windows::HasKeyboard(WindowId window) {
    if (!Connected() || window == 0) {
        return false;
    }
    // XTest keys go where the server's input focus is, whatever the window manager says is active;
    // a menu or dialog of the program holds it in a window of the same client.
    ErrorTrap trap(display_);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == None || focus == PointerRoot) {
        return false;
    }
    return x11::SameProgram(display_, focus, static_cast<Window>(window));
}

bool X11Windows::IsOpen(WindowId window) {
    if (!Connected() || window == 0) {
        return false;
    }
    ErrorTrap trap(display_);
    return WindowExists(display_, static_cast<Window>(window));
}

bool X11Windows::SameProgram(WindowId a, WindowId b) {
    if (!Connected() || a == 0 || b == 0) {
        return false;
    }
    return x11::SameProgram(display_, static_cast<Window>(a), static_cast<Window>(b));
}

Windows::Handled X11Windows::AwaitInputHandled(WindowId window, std::chrono::milliseconds timeout) {
    if (!Connected() || window == 0) {
        return Handled::Gone;
    }
    switch (PingAndWait(display_, static_cast<Window>(window), timeout, ServeHooks())) {
    case PingResult::Answered:
        return Handled::Yes;
    case PingResult::Unsupported:
        return Handled::CannotTell;
    case PingResult::TimedOut:
        return Handled::TimedOut;
    case PingResult::Failed:
        break;
    }
    return Handled::Gone;
}

Result X11Windows::SetTopmost(WindowId window) {
    return SetAbove(window, true);
}

Result X11Windows::ClearTopmost(WindowId window) {
    return SetAbove(window, false);
}

bool X11Windows::IsTopmost(WindowId window) {
    if (!Usable(window) || !ManagerSupports(display_, "_NET_WM_STATE_ABOVE")) {
        return true;
    }
    const auto target = static_cast<Window>(window);
    ErrorTrap trap(display_);
    // A window the manager does not hold (withdrawn, or closed) has no place in its bands.
    if (WmState(display_, target).value_or(WithdrawnState) == WithdrawnState) {
        return true;
    }
    return ListsAtom(ReadItems(display_, target, InternAtom(display_, "_NET_WM_STATE"), XA_ATOM),
                     InternAtom(display_, "_NET_WM_STATE_ABOVE"));
}

Result X11Windows::SetAbove(WindowId window, bool above) {
    if (Result usable = Usable(window); !usable) {
        return usable;
    }
    const auto target = static_cast<Window>(window);
    const bool ewmh = ManagerSupports(display_, "_NET_WM_STATE_ABOVE");
    ErrorTrap trap(display_);
    if (!WindowExists(display_, target)) {
        return Result::Fail(FailureKind::WindowGone);
    }
    if (!ewmh) {
        // Without a window manager there is no band to move into; raising is the nearest thing.
        if (above) {
            XRaiseWindow(display_, target);
        }
        return trap.Failed() ? Result::Fail(FailureKind::NotStacked, "not raised") : Result::Ok();
    }

    const Atom state = InternAtom(display_, "_NET_WM_STATE");
    const Atom aboveAtom = InternAtom(display_, "_NET_WM_STATE_ABOVE");
    if (WmState(display_, target).value_or(WithdrawnState) == WithdrawnState) {
        // The window manager reads a withdrawn window's state from the property when it maps it.
        auto items =
            ReadItems(display_, target, state, XA_ATOM).value_or(std::vector<unsigned long>{});
        std::erase(items, aboveAtom);
        if (above) {
            items.push_back(aboveAtom);
        }
        std::vector<long> data(items.begin(), items.end());
        XChangeProperty(display_, target, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
    }
    // Also for a withdrawn one: a window whose map request is on its way may have had its state
    // read by the window manager already, and openbox then keeps it in the normal layer while the
    // property says above. The manager ignores the message for a window it does not hold.
    SendRootMessage(display_, target, state,
                    {above ? StateAdd : StateRemove, static_cast<long>(aboveAtom), 0, SourcePager});
    XFlush(display_);

    EventWatch watch(display_, target, PropertyChangeMask);
    const bool done = WaitUntil(timeouts::StackingWait, [&] {
        return ListsAtom(ReadItems(display_, target, state, XA_ATOM), aboveAtom) == above;
    });
    qCDebug(windowsLog) << WindowText(target)
                        << (above ? "above the others:" : "in the normal band:")
                        << (done ? "done" : "not seen in time");
    if (done) {
        return Result::Ok();
    }
    if (!WindowExists(display_, target)) {
        return Result::Fail(FailureKind::WindowGone);
    }
    return Result::Fail(FailureKind::NotStacked,
                        above ? "not kept above" : "not returned to the normal band");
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
            const Window found = WmState(display_, entry.window) || entry.parent != root
                                     ? entry.window
                                     : ClientOf(display_, entry.window);
            qCDebug(windowsLog) << "title" << QString::fromStdString(std::string(title)) << "is"
                                << WindowText(found);
            return found;
        }
    }
    qCDebug(windowsLog) << "no window of" << windows.size() << "has the title"
                        << QString::fromStdString(std::string(title));
    return 0;
}

unsigned long X11Windows::TimeWindow() {
    // A window of our own whose property changes the server stamps with its time.
    if (timeWindow_ == 0) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        timeWindow_ =
            XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, CopyFromParent,
                          InputOnly, CopyFromParent, CWEventMask, &attributes);
    }
    return timeWindow_;
}

} // namespace skrivo::platform::x11
