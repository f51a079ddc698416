#include "XObserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <thread>
#include <vector>

namespace skrivo::e2e {

namespace {

// How often Activate repeats its request while the window is not active yet.
constexpr std::chrono::milliseconds ActivateAgain{250};
// Neither the focus nor _NET_ACTIVE_WINDOW sends us an event, so a wait for them looks often; both
// are one cheap round trip.
constexpr std::chrono::milliseconds FocusPollStep{20};

// Windows come and go while the harness looks at them; a BadWindow then is an answer, not a
// reason to end the test. The handler is set only for the length of one call, so the code under
// test can install its own between calls.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

class ErrorScope {
public:
    explicit ErrorScope(Display* display) : display_(display) {
        XSync(display_, False);
        previous_ = XSetErrorHandler(IgnoreError);
    }
    ~ErrorScope() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

std::optional<std::vector<unsigned char>> Property(Display* d, Window w, ::Atom property,
                                                   ::Atom type, int* format = nullptr) {
    ::Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1 << 20, False, type, &actualType, &actualFormat,
                           &count, &after, &data) != Success ||
        actualType == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    // Format 32 items are longs in Xlib's memory.
    size_t bytes = actualFormat == 32 ? count * sizeof(long) : count * (actualFormat / 8);
    std::vector<unsigned char> result(data, data + bytes);
    if (format)
        *format = actualFormat;
    XFree(data);
    return result;
}

std::vector<long> Longs(const std::vector<unsigned char>& bytes) {
    std::vector<long> values(bytes.size() / sizeof(long));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = reinterpret_cast<const long*>(bytes.data())[i];
    return values;
}

} // namespace

XObserver::XObserver() {
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        return;
    ErrorScope scope(display_);
    // Answers to our pings come to the root window as client messages; GTK sends them for
    // SubstructureNotify, Qt for StructureNotify.
    XSelectInput(display_, DefaultRootWindow(display_),
                 SubstructureNotifyMask | StructureNotifyMask);
    int errorBase = 0;
    if (XFixesQueryExtension(display_, &fixesEventBase_, &errorBase))
        XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), Intern("CLIPBOARD"),
                                   XFixesSetSelectionOwnerNotifyMask);
    else
        fixesEventBase_ = -1;
}

XObserver::~XObserver() {
    if (display_)
        XCloseDisplay(display_);
}

unsigned long XObserver::Intern(const char* name) {
    return XInternAtom(display_, name, False);
}

QString XObserver::Title(WindowId window) {
    if (!display_ || window == 0)
        return {};
    ErrorScope scope(display_);
    if (auto name = Property(display_, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING")))
        return QString::fromUtf8(reinterpret_cast<const char*>(name->data()),
                                 static_cast<qsizetype>(name->size()));
    XTextProperty text;
    QString result;
    if (XGetWMName(display_, window, &text) && text.value) {
        result = QString::fromLatin1(reinterpret_cast<const char*>(text.value),
                                     static_cast<qsizetype>(text.nitems));
        XFree(text.value);
    }
    return result;
}

WindowId XObserver::FindWindow(const QString& title) {
    if (!display_)
        return 0;
    WindowId fallback = 0;
    std::vector<Window> todo{DefaultRootWindow(display_)};
    const ::Atom wmState = Intern("WM_STATE");
    while (!todo.empty()) {
        Window w = todo.back();
        todo.pop_back();
        if (Title(w) == title) {
            ErrorScope scope(display_);
            if (Property(display_, w, wmState, AnyPropertyType))
                return w;
            if (fallback == 0)
                fallback = w;
        }
        ErrorScope scope(display_);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, w, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i)
                todo.push_back(children[i]);
            if (children)
                XFree(children);
        }
    }
    return fallback;
}

WindowId XObserver::WaitForWindow(const QString& title, milliseconds timeout) {
    WindowId window = 0;
    WaitUntil([&] { return (window = FindWindow(title)) != 0; }, timeout);
    return window;
}

bool XObserver::WaitForWindowGone(const QString& title, milliseconds timeout) {
    return WaitUntil([&] { return FindWindow(title) == 0; }, timeout);
}

bool XObserver::Exists(WindowId window) {
    if (!display_ || window == 0)
        return false;
    ErrorScope scope(display_);
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0;
}

bool XObserver::IsShown(WindowId window) {
    if (!display_ || window == 0)
        return false;
    ErrorScope scope(display_);
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

QSize XObserver::Size(WindowId window) {
    if (!display_ || window == 0)
        return {};
    ErrorScope scope(display_);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0)
        return {};
    return {attributes.width, attributes.height};
}

std::optional<QPoint> XObserver::Position(WindowId window) {
    if (!display_ || window == 0)
        return std::nullopt;
    ErrorScope scope(display_);
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
        return std::nullopt;
    return QPoint(x, y);
}

WindowId XObserver::ActiveWindow() {
    if (!display_)
        return 0;
    ErrorScope scope(display_);
    auto value =
        Property(display_, DefaultRootWindow(display_), Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (!value || value->size() < sizeof(long))
        return 0;
    return static_cast<WindowId>(Longs(*value)[0]);
}

bool XObserver::RequestClose(WindowId window) {
    if (!display_ || window == 0)
        return false;
    ErrorScope scope(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern("_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager
    const Status sent = XSendEvent(display_, DefaultRootWindow(display_), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    return sent != 0;
}

bool XObserver::Activate(WindowId window, milliseconds timeout) {
    if (!display_ || window == 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto request = [this, window] {
        ErrorScope scope(display_);
        XMapRaised(display_, window);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: the window manager does not second-guess it
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, DefaultRootWindow(display_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display_);
    };
    request();
    // openbox now and then passes over a request that comes while another window is taking the
    // focus (one being mapped, say), so it is made again until the window is active.
    auto again = std::chrono::steady_clock::now() + ActivateAgain;
    // _NET_ACTIVE_WINDOW alone can be stale: a program started again often gets the very window
    // id its predecessor had. The keyboard focus is what keys follow.
    while (ActiveWindow() != window || !HasFocus(window)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        if (now >= again) {
            request();
            again = now + ActivateAgain;
        }
        WaitForEvent(std::min(deadline, now + milliseconds(20)));
    }
    return true;
}

bool XObserver::HasFocus(WindowId window) {
    if (!display_ || window == 0)
        return false;
    ErrorScope scope(display_);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // The focus may sit on a child of the top-level window.
    while (focus != None && focus != PointerRoot && focus != DefaultRootWindow(display_)) {
        if (focus == window)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

bool XObserver::WaitForActive(WindowId window, milliseconds timeout) {
    return WaitUntil([&] { return ActiveWindow() == window; }, timeout, FocusPollStep);
}

bool XObserver::WaitForFocus(WindowId window, milliseconds timeout) {
    return WaitUntil([&] { return HasFocus(window); }, timeout, FocusPollStep);
}

bool XObserver::IsAbove(WindowId window) {
    if (!display_ || window == 0)
        return false;
    ErrorScope scope(display_);
    auto value = Property(display_, window, Intern("_NET_WM_STATE"), XA_ATOM);
    if (!value)
        return false;
    const long above = static_cast<long>(Intern("_NET_WM_STATE_ABOVE"));
    for (long a : Longs(*value))
        if (a == above)
            return true;
    return false;
}

bool XObserver::IsOnTopAt(WindowId window, int x, int y) {
    if (!display_ || window == 0)
        return false;
    ErrorScope scope(display_);
    const Window root = DefaultRootWindow(display_);
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, root, x, y, &rootX, &rootY, &child))
        return false;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root, &rootReturn, &parent, &children, &count))
        return false;
    // Children come bottom to top: the last mapped one that holds the point is what shows there.
    Window top = 0;
    for (unsigned i = count; i-- > 0 && top == 0;) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.c_class == InputOutput &&
            rootX >= attributes.x && rootY >= attributes.y &&
            rootX < attributes.x + attributes.width + 2 * attributes.border_width &&
            rootY < attributes.y + attributes.height + 2 * attributes.border_width)
            top = children[i];
    }
    if (children)
        XFree(children);
    // `window` is the top-level itself or lies inside its window manager's frame.
    for (Window w = window; w != 0 && w != root;) {
        if (w == top)
            return true;
        Window* inner = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display_, w, &rootReturn, &parent, &inner, &n))
            return false;
        if (inner)
            XFree(inner);
        w = parent;
    }
    return false;
}

bool XObserver::HasProtocol(WindowId window, const char* protocol) {
    if (!display_ || window == 0)
        return false;
    ErrorScope scope(display_);
    auto value = Property(display_, window, Intern("WM_PROTOCOLS"), XA_ATOM);
    if (!value)
        return false;
    const long wanted = static_cast<long>(Intern(protocol));
    for (long a : Longs(*value))
        if (a == wanted)
            return true;
    return false;
}

bool XObserver::Ping(WindowId window, milliseconds timeout) {
    if (!display_ || !HasProtocol(window, "_NET_WM_PING"))
        return false;
    const long serial = ++pingSerial_;
    pingWindow_ = window;
    pingAnswered_ = false;
    {
        ErrorScope scope(display_);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = Intern("WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(Intern("_NET_WM_PING"));
        // The timestamp field carries our serial, so that a late answer to an earlier ping is
        // not taken for this one.
        event.xclient.data.l[1] = serial;
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }
    return WaitUntil([this] { return pingAnswered_; }, timeout);
}

int XObserver::ClipboardChanges() {
    Drain();
    return clipboardChanges_;
}

bool XObserver::WaitForClipboardChange(int seen, milliseconds timeout) {
    return WaitUntil([&] { return ClipboardChanges() > seen; }, timeout);
}

bool XObserver::WaitUntil(const std::function<bool()>& condition, milliseconds timeout,
                          milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        WaitForEvent(std::min(deadline, now + step));
    }
}

int XObserver::Drain() {
    if (!display_)
        return 0;
    int handled = DrainQueue();
    // The error scope's closing XSync may have queued more.
    while (XQLength(display_) > 0)
        handled += DrainQueue();
    return handled;
}

int XObserver::DrainQueue() {
    int handled = 0;
    ErrorScope scope(display_);
    const ::Atom protocols = Intern("WM_PROTOCOLS");
    const ::Atom ping = Intern("_NET_WM_PING");
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        ++handled;
        if (fixesEventBase_ >= 0 && event.type == fixesEventBase_ + XFixesSelectionNotify) {
            ++clipboardChanges_;
        } else if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                   static_cast<::Atom>(event.xclient.data.l[0]) == ping &&
                   event.xclient.window == DefaultRootWindow(display_)) {
            // The window manager pings too; only the answer to our last ping counts.
            if (event.xclient.data.l[1] == pingSerial_ &&
                static_cast<WindowId>(event.xclient.data.l[2]) == pingWindow_)
                pingAnswered_ = true;
        }
    }
    return handled;
}

bool XObserver::WaitForEvent(std::chrono::steady_clock::time_point deadline) {
    if (!display_) {
        std::this_thread::sleep_until(deadline);
        return false;
    }
    // Events that Xlib already read during a round trip do not show on the socket; the caller
    // must look at them before anything is waited for.
    if (Drain() > 0)
        return true;
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    bool ready = poll(&p, 1, static_cast<int>(left.count())) > 0;
    Drain();
    return ready;
}

} // namespace skrivo::e2e
