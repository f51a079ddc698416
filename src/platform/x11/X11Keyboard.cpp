#include "platform/x11/X11Keyboard.h"

#include "platform/KeyString.h"
#include "platform/Timeouts.h"
#include "platform/x11/X11Support.h"
#include "platform/x11/X11Windows.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace skrivo::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<std::pair<std::string_view, KeySym>, 37> NamedKeys{{
    {"TAB", XK_Tab},
    {"ENTER", XK_Return},
    {"DOWN", XK_Down},
    {"UP", XK_Up},
    {"LEFT", XK_Left},
    {"RIGHT", XK_Right},
    {"HOME", XK_Home},
    {"END", XK_End},
    {"PGUP", XK_Prior},
    {"PGDN", XK_Next},
    {"DELETE", XK_Delete},
    {"INSERT", XK_Insert},
    {"BACKSPACE", XK_BackSpace},
    {"ESC", XK_Escape},
    {"SPACE", XK_space},
    {"BREAK", XK_Break},
    {"CAPSLOCK", XK_Caps_Lock},
    {"NUMLOCK", XK_Num_Lock},
    {"SCROLLLOCK", XK_Scroll_Lock},
    {"PRTSC", XK_Print},
    {"HELP", XK_Help},
    {"ADD", XK_KP_Add},
    {"SUBTRACT", XK_KP_Subtract},
    {"MULTIPLY", XK_KP_Multiply},
    {"DIVIDE", XK_KP_Divide},
    {"F1", XK_F1},
    {"F2", XK_F2},
    {"F3", XK_F3},
    {"F4", XK_F4},
    {"F5", XK_F5},
    {"F6", XK_F6},
    {"F7", XK_F7},
    {"F8", XK_F8},
    {"F9", XK_F9},
    {"F10", XK_F10},
    {"F11", XK_F11},
    {"F12", XK_F12},
}};

std::optional<KeySym> KeySymOf(const std::string& key) {
    for (const auto& [name, sym] : NamedKeys) {
        if (name == key) {
            return sym;
        }
    }
    if (key.size() > 1 && static_cast<unsigned char>(key[0]) < 0x80) {
        return std::nullopt;
    }
    // One UTF-8 character: Latin-1 code points are their own keysyms, the rest are Unicode keysyms.
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    unsigned long codePoint = 0;
    if (key.size() == 1) {
        codePoint = bytes[0];
    } else if (key.size() == 2) {
        codePoint = ((bytes[0] & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
    } else if (key.size() == 3) {
        codePoint = ((bytes[0] & 0x0Fu) << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu);
    } else if (key.size() == 4) {
        codePoint = ((bytes[0] & 0x07u) << 18) | ((bytes[1] & 0x3Fu) << 12) |
                    ((bytes[2] & 0x3Fu) << 6) | (bytes[3] & 0x3Fu);
    } else {
        return std::nullopt;
    }
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return codePoint;
    }
    return 0x01000000 | codePoint;
}

bool IsLockKey(KeySym sym) {
    return sym == XK_Caps_Lock || sym == XK_Shift_Lock || sym == XK_Num_Lock ||
           sym == XK_Scroll_Lock;
}

struct KeymapDeleter {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};
using Keymap = std::unique_ptr<XkbDescRec, KeymapDeleter>;

struct Place {
    KeyCode code = 0;
    bool shift = false;
};

// Where `sym` sits on the layout as it is now: on the first or the Shift level of the active
// group (or of a key whose only group the server applies in every group).
std::optional<Place> Locate(XkbDescPtr xkb, int group, KeySym sym) {
    for (int level = 0; level < 2; ++level) {
        for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
            const int groups = XkbKeyNumGroups(xkb, code);
            if (groups == 0) {
                continue;
            }
            const int keyGroup = group < groups ? group : 0;
            if (groups > 1 && keyGroup != group) {
                continue;
            }
            if (level < XkbKeyGroupWidth(xkb, code, keyGroup) &&
                XkbKeySymEntry(xkb, code, level, keyGroup) == sym) {
                return Place{static_cast<KeyCode>(code), level == 1};
            }
        }
    }
    return std::nullopt;
}

KeySym FirstSym(XkbDescPtr xkb, KeyCode code) {
    return XkbKeyNumGroups(xkb, code) > 0 ? XkbKeySymEntry(xkb, code, 0, 0) : NoSymbol;
}

bool IsDown(const std::array<char, 32>& keymap, KeyCode code) {
    return (keymap[code / 8] & (1 << (code % 8))) != 0;
}

std::array<char, 32> QueryKeymap(Display* display) {
    std::array<char, 32> keymap{};
    XQueryKeymap(display, keymap.data());
    return keymap;
}

// Everything a Send changes on the keyboard, undone on every way out: our own keys released,
// Caps Lock set again, spare keycodes unbound. A modifier the user held is not pressed again: we
// cannot tell whether they let go of it meanwhile, and pressing it would leave it stuck down.
class KeySession {
public:
    explicit KeySession(Display* display) : display_(display) {}
    ~KeySession() {
        ErrorTrap trap(display_);
        ReleaseOwnKeys();
        if (capsUnlocked_) {
            XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
        }
        for (KeyCode code : bound_) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display_, code, 2, none, 1);
        }
        SyncIfPending(display_);
    }
    KeySession(const KeySession&) = delete;
    KeySession& operator=(const KeySession&) = delete;

    void Press(KeyCode code, unsigned long delayMs = 0) {
        XTestFakeKeyEvent(display_, code, True, delayMs);
        down_.push_back(code);
    }
    void Release(KeyCode code) {
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        std::erase(down_, code);
    }
    bool IsPressed(KeyCode code) const {
        return std::find(down_.begin(), down_.end(), code) != down_.end();
    }
    void ReleaseOwnKeys() {
        while (!down_.empty()) {
            Release(down_.back());
        }
    }

    void NoteCapsUnlocked() { capsUnlocked_ = true; }
    void NoteBound(KeyCode code) { bound_.push_back(code); }

private:
    Display* display_;
    std::vector<KeyCode> down_;
    bool capsUnlocked_ = false;
    std::vector<KeyCode> bound_;
};

struct Tap {
    KeyCode code = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

void ServeFor(const std::function<void()>& serve, std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    while (Clock::now() < deadline) {
        if (serve) {
            serve();
        }
        std::this_thread::sleep_for(
            std::min<Clock::duration>(timeouts::WaitServeInterval, deadline - Clock::now()));
    }
}

} // namespace

struct X11Keyboard::Layout {
    Keymap keys;
    // Keys that set a modifier other than Lock, the lock keys left out.
    std::vector<KeyCode> modifierKeys;
};

X11Keyboard::X11Keyboard() : display_(XOpenDisplay(nullptr)), ownsDisplay_(true) {
    WatchLayout();
}

X11Keyboard::X11Keyboard(Display* display) : display_(display) {
    WatchLayout();
}

X11Keyboard::~X11Keyboard() {
    if (layoutWatch_) {
        XCloseDisplay(layoutWatch_);
    }
    if (display_ && ownsDisplay_) {
        ForgetDisplay(display_);
        XCloseDisplay(display_);
    }
}

void X11Keyboard::WatchLayout() {
    if (!display_) {
        return;
    }
    // Its own connection, so that no other reader of the shared one can take the notices away.
    layoutWatch_ = XOpenDisplay(DisplayString(display_));
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (layoutWatch_ &&
        (!XkbQueryExtension(layoutWatch_, &opcode, &event, &error, &major, &minor) ||
         !XkbSelectEvents(layoutWatch_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                          XkbMapNotifyMask | XkbNewKeyboardNotifyMask))) {
        XCloseDisplay(layoutWatch_);
        layoutWatch_ = nullptr;
    }
    if (layoutWatch_) {
        XSync(layoutWatch_, False);
    }
}

const X11Keyboard::Layout* X11Keyboard::CurrentLayout() {
    // Any notice means the layout or the modifier keys changed (or the keyboard did); without a
    // watch the layout is read for every call.
    if (!layoutWatch_ || layoutStale_) {
        layout_.reset();
        layoutStale_ = false;
    }
    if (layoutWatch_ && XEventsQueued(layoutWatch_, QueuedAfterReading) > 0) {
        while (XPending(layoutWatch_) > 0) {
            XEvent event;
            XNextEvent(layoutWatch_, &event);
        }
        layout_.reset();
    }
    if (layout_) {
        return layout_.get();
    }
    auto layout = std::make_unique<Layout>();
    layout->keys.reset(XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
    if (!layout->keys) {
        return nullptr;
    }
    if (XModifierKeymap* modifiers = XGetModifierMapping(display_)) {
        for (int index = 0; index < 8; ++index) {
            for (int k = 0; index != LockMapIndex && k < modifiers->max_keypermod; ++k) {
                const KeyCode code = modifiers->modifiermap[index * modifiers->max_keypermod + k];
                if (code != 0 && !IsLockKey(FirstSym(layout->keys.get(), code))) {
                    layout->modifierKeys.push_back(code);
                }
            }
        }
        XFreeModifiermap(modifiers);
    }
    layout_ = std::move(layout);
    return layout_.get();
}

Result X11Keyboard::Send(std::string_view keys, bool wait) {
    if (!display_) {
        return Result::Fail(NoDisplayMessage);
    }
    const auto strokes = ParseKeyString(keys);
    if (!strokes) {
        return Result::Fail("The key string \"" + std::string(keys) + "\" is not valid.");
    }
    if (strokes->empty()) {
        return Result::Ok();
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
        return Result::Fail("The X server cannot take simulated keys (no XTEST extension).");
    }

    ErrorTrap trap(display_);
    const Layout* layout = CurrentLayout();
    if (!layout) {
        return Result::Fail("The keyboard layout could not be read.");
    }
    XkbDescPtr xkb = layout->keys.get();
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    const int group = state.group;

    auto modifierKey = [&](KeySym left, KeySym right) -> KeyCode {
        for (KeySym sym : {left, right}) {
            if (auto place = Locate(xkb, group, sym); place && !place->shift) {
                return place->code;
            }
        }
        return 0;
    };
    const KeyCode shiftKey = modifierKey(XK_Shift_L, XK_Shift_R);
    const KeyCode ctrlKey = modifierKey(XK_Control_L, XK_Control_R);
    KeyCode altKey = modifierKey(XK_Alt_L, XK_Alt_R);
    if (altKey == 0) {
        altKey = modifierKey(XK_Meta_L, XK_Meta_R);
    }

    KeySession session(display_);

    // Map every stroke to a key before pressing anything, so that a key the layout lacks fails
    // the call without half of the string sent.
    std::vector<Tap> taps;
    taps.reserve(strokes->size());
    std::vector<std::pair<KeySym, KeyCode>> spare;
    int nextSpare = xkb->min_key_code;
    bool hasLetters = false;
    for (const KeyStroke& stroke : *strokes) {
        const std::optional<KeySym> sym = KeySymOf(stroke.key);
        if (!sym) {
            return Result::Fail("The key " + stroke.key + " is not known.");
        }
        KeySym lower = 0;
        KeySym upper = 0;
        XConvertCase(*sym, &lower, &upper);
        hasLetters = hasLetters || lower != upper;

        std::optional<Place> place = Locate(xkb, group, *sym);
        if (!place) {
            // Not on the layout: bind it for this call to a keycode that carries nothing.
            auto known = std::find_if(spare.begin(), spare.end(),
                                      [&](const auto& entry) { return entry.first == *sym; });
            if (known != spare.end()) {
                place = Place{known->second, false};
            } else {
                while (nextSpare <= xkb->max_key_code && XkbKeyNumGroups(xkb, nextSpare) != 0) {
                    ++nextSpare;
                }
                if (nextSpare > xkb->max_key_code) {
                    return Result::Fail("The key " + stroke.key +
                                        " is not on the keyboard layout and no spare key is free.");
                }
                const auto code = static_cast<KeyCode>(nextSpare++);
                KeySym both[2] = {*sym, *sym};
                XChangeKeyboardMapping(display_, code, 2, both, 1);
                session.NoteBound(code);
                // The binding is undone when the call ends; the next call reads the layout afresh.
                layoutStale_ = true;
                spare.emplace_back(*sym, code);
                place = Place{code, false};
            }
        }
        Tap tap{place->code, stroke.shift || place->shift, stroke.ctrl, stroke.alt};
        if ((tap.shift && shiftKey == 0) || (tap.ctrl && ctrlKey == 0) ||
            (tap.alt && altKey == 0)) {
            return Result::Fail("The keyboard layout has no key for a modifier in \"" +
                                std::string(keys) + "\".");
        }
        taps.push_back(tap);
    }

    // Keys must arrive as written: a modifier the user holds is let go for the call, and Caps Lock
    // would turn the case of letters.
    if ((state.base_mods & ~LockMask) != 0) {
        const std::vector<KeyCode>& held = layout->modifierKeys;
        const auto keymap = QueryKeymap(display_);
        for (KeyCode code : held) {
            if (IsDown(keymap, code)) {
                XTestFakeKeyEvent(display_, code, False, CurrentTime);
            }
        }
        XSync(display_, False);

        // A key held on another device may ignore a release sent through XTest; then wait for the
        // user to let go rather than send Ctrl+Tab where Tab was asked for.
        auto anyHeld = [&] {
            const auto now = QueryKeymap(display_);
            return std::any_of(held.begin(), held.end(),
                               [&](KeyCode code) { return IsDown(now, code); });
        };
        const auto deadline = Clock::now() + timeouts::ModifierReleaseWait;
        bool stillHeld = anyHeld();
        while (stillHeld && Clock::now() < deadline) {
            ServeFor(serve_, timeouts::WaitServeInterval);
            stillHeld = anyHeld();
        }
        if (stillHeld) {
            return Result::Fail("Keys cannot be sent while Shift, Ctrl or Alt is held down.");
        }
    }
    if (hasLetters && (state.locked_mods & LockMask) != 0) {
        XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
        session.NoteCapsUnlocked();
    }

    KeyCode lastCode = 0;
    for (const Tap& tap : taps) {
        const std::array<std::pair<KeyCode, bool>, 3> wanted{
            {{shiftKey, tap.shift}, {ctrlKey, tap.ctrl}, {altKey, tap.alt}}};
        for (const auto& [code, on] : wanted) {
            if (code != 0 && !on && session.IsPressed(code)) {
                session.Release(code);
            }
        }
        for (const auto& [code, on] : wanted) {
            if (code != 0 && on && !session.IsPressed(code)) {
                session.Press(code);
            }
        }
        // The server holds a delayed fake event back until its own clock has moved on by the
        // delay, so the press gets a later time stamp than the release before it, however the
        // requests arrive.
        const auto delay = tap.code == lastCode ? timeouts::IdenticalTapGap.count() : 0;
        session.Press(tap.code, static_cast<unsigned long>(delay));
        session.Release(tap.code);
        lastCode = tap.code;
    }
    session.ReleaseOwnKeys();
    if (trap.Failed()) {
        return Result::Fail("The X server refused a simulated key.");
    }
    return wait ? WaitProcessed(taps.size()) : Result::Ok();
}

Result X11Keyboard::WaitProcessed(std::size_t keyCount) {
    const auto client = static_cast<Window>(ActiveClient(display_));
    if (client != 0) {
        const auto timeout = timeouts::KeyProcessedWait +
                             timeouts::KeyProcessedWaitPerKey * static_cast<long>(keyCount);
        switch (PingAndWait(display_, client, timeout, {}, serve_)) {
        case PingResult::Answered:
            return Result::Ok();
        case PingResult::TimedOut:
            return Result::Fail("The program in the foreground did not finish handling the keys "
                                "in time.");
        case PingResult::Failed:
            return Result::Fail("The window that received the keys has closed.");
        case PingResult::Unsupported:
            break;
        }
    }
    // Nothing to ask: the keys have reached the server (the sync above); give the program a
    // moment to handle them.
    ServeFor(serve_, timeouts::KeyFallbackDelay);
    return Result::Ok();
}

} // namespace skrivo::platform::x11
