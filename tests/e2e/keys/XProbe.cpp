#include "XProbe.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <array>

namespace skrivo::e2e::keys {

namespace {

// Latin-1 from UTF-8; nullopt when a character lies outside Latin-1.
std::optional<std::string> ToLatin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x03) << 6) | (utf8[++i] & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

XProbe::XProbe() : display_(XOpenDisplay(nullptr)) {}

XProbe::~XProbe() {
    StopMoving();
    if (display_) {
        XCloseDisplay(display_);
    }
}

bool XProbe::SwapKeys(const char* first, const char* second) {
    if (!display_) {
        return false;
    }
    const KeyCode a = XKeysymToKeycode(display_, XStringToKeysym(first));
    const KeyCode b = XKeysymToKeycode(display_, XStringToKeysym(second));
    if (a == 0 || b == 0 || a == b) {
        return false;
    }
    int perA = 0;
    int perB = 0;
    KeySym* symsA = XGetKeyboardMapping(display_, a, 1, &perA);
    KeySym* symsB = XGetKeyboardMapping(display_, b, 1, &perB);
    const bool swapped = symsA && symsB && perA == perB;
    if (swapped) {
        XChangeKeyboardMapping(display_, a, perB, symsB, 1);
        XChangeKeyboardMapping(display_, b, perA, symsA, 1);
        XSync(display_, False);
    }
    XFree(symsA);
    XFree(symsB);
    return swapped;
}

std::vector<unsigned long> XProbe::Keymap() {
    std::vector<unsigned long> all;
    if (!display_) {
        return all;
    }
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(display_, &minCode, &maxCode);
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode),
                                       maxCode - minCode + 1, &perCode);
    if (syms) {
        all.assign(syms, syms + static_cast<std::size_t>(perCode) * (maxCode - minCode + 1));
        XFree(syms);
    }
    return all;
}

bool XProbe::LockGroup(int group) {
    if (!display_ || !XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group))) {
        return false;
    }
    XSync(display_, False);
    return Group() == group;
}

int XProbe::Group() {
    XkbStateRec state{};
    if (!display_ || XkbGetState(display_, XkbUseCoreKbd, &state) != Success) {
        return -1;
    }
    return state.group;
}

bool XProbe::AnyKeyDown() {
    std::array<char, 32> keys{};
    XQueryKeymap(display_, keys.data());
    for (char byte : keys) {
        if (byte != 0) {
            return true;
        }
    }
    return false;
}

bool XProbe::KeyDown(const char* keysym) {
    std::array<char, 32> keys{};
    XQueryKeymap(display_, keys.data());
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

std::uint64_t XProbe::CreateUnmappedWindow(const std::string& utf8Title, Naming naming) {
    Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    if (naming == Naming::WmNameLatin1) {
        auto latin1 = ToLatin1(utf8Title);
        if (!latin1) {
            XDestroyWindow(display_, window);
            return 0;
        }
        XChangeProperty(display_, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1->data()),
                        static_cast<int>(latin1->size()));
    } else {
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8Title.data()),
                        static_cast<int>(utf8Title.size()));
    }
    XSync(display_, False);
    return window;
}

void XProbe::DestroyWindow(std::uint64_t window) {
    XDestroyWindow(display_, static_cast<Window>(window));
    XSync(display_, False);
}

std::uint64_t XProbe::StartMoving(const std::string& utf8Title) {
    StopMoving();
    const Window root = DefaultRootWindow(display_);
    const Window frame = XCreateSimpleWindow(display_, root, 0, 0, 20, 20, 0, 0, 0);
    const auto client = static_cast<Window>(CreateUnmappedWindow(utf8Title, Naming::NetWmName));
    if (client == 0) {
        XDestroyWindow(display_, frame);
        return 0;
    }
    moving_ = true;
    mover_ = std::thread([this, root, frame, client] {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            return;
        }
        while (moving_) {
            XReparentWindow(display, client, frame, 0, 0);
            XSync(display, False);
            XReparentWindow(display, client, root, 0, 0);
            XSync(display, False);
        }
        XDestroyWindow(display, client);
        XDestroyWindow(display, frame);
        XCloseDisplay(display);
    });
    return client;
}

void XProbe::StopMoving() {
    moving_ = false;
    if (mover_.joinable()) {
        mover_.join();
    }
}

std::optional<XProbe::State> XProbe::WindowState(std::uint64_t window) {
    // A window that has gone is an answer here, not the end of the test program.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(display_, static_cast<Window>(window), &attributes);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (!ok) {
        return std::nullopt;
    }
    return State{attributes.width, attributes.height, attributes.map_state == IsViewable};
}

} // namespace skrivo::e2e::keys
