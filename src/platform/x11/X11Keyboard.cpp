#include "platform/x11/X11Keyboard.h"

#include "platform/Timeouts.h"
#include "platform/x11/X11Log.h"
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
#include <utility>
#include <vector>

namespace skrivo::platform::x11 {

namespace {

KeySym NamedKeySym(Key key) {
    switch (key) {
    case Key::Character:
        break;
    case Key::Tab:
        return XK_Tab;
    case Key::Enter:
        return XK_Return;
    case Key::Down:
        return XK_Down;
    case Key::Up:
        return XK_Up;
    case Key::Left:
        return XK_Left;
    case Key::Right:
        return XK_Right;
    case Key::Home:
        return XK_Home;
    case Key::End:
        return XK_End;
    case Key::PageUp:
        return XK_Prior;
    case Key::PageDown:
        return XK_Next;
    case Key::Delete:
        return XK_Delete;
    case Key::Insert:
        return XK_Insert;
    case Key::Backspace:
        return XK_BackSpace;
    case Key::Escape:
        return XK_Escape;
    case Key::Space:
        return XK_space;
    case Key::Break:
        return XK_Break;
    case Key::CapsLock:
        return XK_Caps_Lock;
    case Key::NumLock:
        return XK_Num_Lock;
    case Key::ScrollLock:
        return XK_Scroll_Lock;
    case Key::PrintScreen:
        return XK_Print;
    case Key::Help:
        return XK_Help;
    case Key::F1:
        return XK_F1;
    case Key::F2:
        return XK_F2;
    case Key::F3:
        return XK_F3;
    case Key::F4:
        return XK_F4;
    case Key::F5:
        return XK_F5;
    case Key::F6:
        return XK_F6;
    case Key::F7:
        return XK_F7;
    case Key::F8:
        return XK_F8;
    case Key::F9:
        return XK_F9;
    case Key::F10:
        return XK_F10;
    case Key::F11:
        return XK_F11;
    case Key::F12:
        return XK_F12;
    case Key::Add:
        return XK_KP_Add;
    case Key::Subtract:
        return XK_KP_Subtract;
    case Key::Multiply:
        return XK_KP_Multiply;
    case Key::Divide:
        return XK_KP_Divide;
    }
    return NoSymbol;
}

// The keysym a stroke types; NoSymbol for a character that is none.
KeySym KeySymOf(const KeyStroke& stroke) {
    if (stroke.key != Key::Character) {
        return NamedKeySym(stroke.key);
    }
    const char32_t c = stroke.character;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return NoSymbol;
    }
    // Latin-1 code points are their own keysyms, the rest are Unicode keysyms.
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    return 0x01000000 | c;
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

    // Caps Lock would turn the case of the letters typed.
    void UnlockCaps() {
        XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
        capsUnlocked_ = true;
    }
    // Binds `sym` to `code`, a keycode that carries nothing, for the call.
    void Bind(KeyCode code, KeySym sym) {
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(display_, code, 2, both, 1);
        bound_.push_back(code);
    }

private:
    Display* display_;
    std::vector<KeyCode> down_;
    bool capsUnlocked_ = false;
    std::vector<KeyCode> bound_;
};

// The keys that give Shift, Ctrl and Alt in the active group; 0 where the layout has none.
struct ModifierCodes {
    KeyCode shift = 0;
    KeyCode ctrl = 0;
    KeyCode alt = 0;
};

ModifierCodes FindModifiers(XkbDescPtr xkb, int group) {
    auto find = [&](KeySym left, KeySym right) -> KeyCode {
        for (KeySym sym : {left, right}) {
            if (auto place = Locate(xkb, group, sym); place && !place->shift) {
                return place->code;
            }
        }
        return 0;
    };
    ModifierCodes codes{find(XK_Shift_L, XK_Shift_R), find(XK_Control_L, XK_Control_R),
                        find(XK_Alt_L, XK_Alt_R)};
    if (codes.alt == 0) {
        codes.alt = find(XK_Meta_L, XK_Meta_R);
    }
    return codes;
}

// One key press and release, with the modifiers held for it.
struct Tap {
    KeyCode code = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

struct TapPlan {
    std::vector<Tap> taps;
    // Caps Lock would change what they type.
    bool hasLetters = false;
    // Keys the layout lacks were bound to spare keycodes for the call.
    bool boundSpare = false;
};

// The taps that type `strokes` on the layout as it is now. A key the layout lacks is bound for
// the call to a keycode that carries nothing. Fails on a key that cannot be typed.
Result PlanTaps(const std::vector<KeyStroke>& strokes, XkbDescPtr xkb, int group,
                const ModifierCodes& modifiers, KeySession& session, TapPlan& plan) {
    plan.taps.reserve(strokes.size());
    std::vector<std::pair<KeySym, KeyCode>> spare;
    int nextSpare = xkb->min_key_code;
    for (const KeyStroke& stroke : strokes) {
        const KeySym sym = KeySymOf(stroke);
        if (sym == NoSymbol) {
            return Result::Fail("The key " + ToKeyString({stroke}) + " is not known.");
        }
        KeySym lower = 0;
        KeySym upper = 0;
        XConvertCase(sym, &lower, &upper);
        plan.hasLetters = plan.hasLetters || lower != upper;

        std::optional<Place> place = Locate(xkb, group, sym);
        if (!place) {
            auto known = std::find_if(spare.begin(), spare.end(),
                                      [&](const auto& entry) { return entry.first == sym; });
            if (known != spare.end()) {
                place = Place{known->second, false};
            } else {
                while (nextSpare <= xkb->max_key_code && XkbKeyNumGroups(xkb, nextSpare) != 0) {
                    ++nextSpare;
                }
                if (nextSpare > xkb->max_key_code) {
                    return Result::Fail("The key " + ToKeyString({stroke}) +
                                        " is not on the keyboard layout and no spare key is free.");
                }
                const auto code = static_cast<KeyCode>(nextSpare++);
                session.Bind(code, sym);
                qCDebug(keysLog) << "bound" << QString::fromStdString(ToKeyString({stroke}))
                                 << "to spare keycode" << code << "for the call";
                plan.boundSpare = true;
                spare.emplace_back(sym, code);
                place = Place{code, false};
            }
        }
        const Tap tap{place->code, stroke.shift || place->shift, stroke.ctrl, stroke.alt};
        if ((tap.shift && modifiers.shift == 0) || (tap.ctrl && modifiers.ctrl == 0) ||
            (tap.alt && modifiers.alt == 0)) {
            return Result::Fail("The keyboard layout has no key for a modifier in \"" +
                                ToKeyString(strokes) + "\".");
        }
        plan.taps.push_back(tap);
    }
    return Result::Ok();
}

// Keys must arrive as written, so a modifier the user holds is let go for the call. A key held on
// another device may ignore a release sent through XTest; then the call waits for the user to let
// go rather than send Ctrl+Tab where Tab was asked for.
Result LetGoOfModifiers(Display* display, const std::vector<KeyCode>& modifierKeys,
                        const WaitHooks& hooks) {
    const auto keymap = QueryKeymap(display);
    for (KeyCode code : modifierKeys) {
        if (IsDown(keymap, code)) {
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
    }
    XSync(display, False);
    auto allUp = [&] {
        const auto now = QueryKeymap(display);
        return std::none_of(modifierKeys.begin(), modifierKeys.end(),
                            [&](KeyCode code) { return IsDown(now, code); });
    };
    qCDebug(keysLog) << "a modifier is held down: released for the call";
    if (WaitFor(display, Clock::now() + timeouts::ModifierReleaseWait, allUp, hooks) !=
        WaitEnd::Done) {
        return Result::Fail("Keys cannot be sent while Shift, Ctrl or Alt is held down.");
    }
    return Result::Ok();
}

void PressTaps(const std::vector<Tap>& taps, const ModifierCodes& modifiers, KeySession& session) {
    KeyCode lastCode = 0;
    for (const Tap& tap : taps) {
        const std::array<std::pair<KeyCode, bool>, 3> wanted{
            {{modifiers.shift, tap.shift}, {modifiers.ctrl, tap.ctrl}, {modifiers.alt, tap.alt}}};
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
}

bool HasXTest(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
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
    qCDebug(keysLog) << "keyboard layout read:" << layout->modifierKeys.size() << "modifier keys";
    layout_ = std::move(layout);
    return layout_.get();
}

Result X11Keyboard::Send(const std::vector<KeyStroke>& strokes, bool wait) {
    if (!display_) {
        return Result::Fail(NoDisplayMessage);
    }
    if (strokes.empty()) {
        return Result::Ok();
    }
    if (!HasXTest(display_)) {
        return Result::Fail("The X server cannot take simulated keys (no XTEST extension).");
    }
    ErrorTrap trap(display_);
    const Layout* layout = CurrentLayout();
    if (!layout) {
        return Result::Fail("The keyboard layout could not be read.");
    }
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    const ModifierCodes modifiers = FindModifiers(layout->keys.get(), state.group);
    KeySession session(display_);

    auto notSent = [&strokes](Result why) {
        qCDebug(keysLog) << "not sent:" << QString::fromStdString(ToKeyString(strokes)) << "-"
                         << why.reason.c_str();
        return why;
    };
    // Every stroke has its key before anything is pressed, so that a key the layout lacks fails
    // the call without half of the keys sent.
    TapPlan plan;
    const Result planned =
        PlanTaps(strokes, layout->keys.get(), state.group, modifiers, session, plan);
    // A binding is undone when the call ends; the next call reads the layout afresh.
    layoutStale_ = layoutStale_ || plan.boundSpare;
    if (!planned) {
        return notSent(planned);
    }
    if ((state.base_mods & ~LockMask) != 0) {
        if (Result free = LetGoOfModifiers(display_, layout->modifierKeys, ServeHooks()); !free) {
            return notSent(free);
        }
    }
    if (plan.hasLetters && (state.locked_mods & LockMask) != 0) {
        qCDebug(keysLog) << "Caps Lock is on: released for the call";
        session.UnlockCaps();
    }
    PressTaps(plan.taps, modifiers, session);
    if (trap.Failed()) {
        return notSent(Result::Fail("The X server refused a simulated key."));
    }
    qCDebug(keysLog) << "pressed" << QString::fromStdString(ToKeyString(strokes)) << "-"
                     << plan.taps.size() << "keys, in" << WindowText(ActiveClient(display_));
    return wait ? WaitProcessed(plan.taps.size()) : Result::Ok();
}

Result X11Keyboard::WaitProcessed(std::size_t keyCount) {
    const auto client = static_cast<Window>(ActiveClient(display_));
    if (client != 0) {
        const auto started = Clock::now();
        const auto timeout = timeouts::KeyProcessedWait +
                             timeouts::KeyProcessedWaitPerKey * static_cast<long>(keyCount);
        const PingResult ping = PingAndWait(display_, client, timeout, ServeHooks());
        const auto waited =
            std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        switch (ping) {
        case PingResult::Answered:
            qCDebug(keysLog) << WindowText(client) << "handled the keys: ping answered after"
                             << waited << "ms";
            return Result::Ok();
        case PingResult::TimedOut:
            qCDebug(keysLog) << WindowText(client) << "did not answer the ping within" << waited
                             << "ms";
            return Result::Fail("The program in the foreground did not finish handling the keys "
                                "in time.");
        case PingResult::Failed:
            qCDebug(keysLog) << WindowText(client) << "closed before it answered the ping";
            return Result::Fail("The window that received the keys has closed.");
        case PingResult::Unsupported:
            break;
        }
    }
    // Nothing to ask: the keys have reached the server (the sync above); give the program a
    // moment to handle them.
    qCDebug(keysLog) << (client == 0 ? "no active window" : "the active window takes no ping")
                     << "- waiting" << timeouts::KeyFallbackDelay.count() << "ms for the keys";
    const auto never = [] { return false; };
    WaitFor(display_, Clock::now() + timeouts::KeyFallbackDelay, never, ServeHooks());
    return Result::Ok();
}

WaitHooks X11Keyboard::ServeHooks() const {
    WaitHooks hooks;
    hooks.eachPass = serve_;
    return hooks;
}

} // namespace skrivo::platform::x11
