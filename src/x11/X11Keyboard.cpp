#include "x11/X11Keyboard.h"

#include "platform/Timeouts.h"
#include "x11/X11Log.h"
#include "x11/X11Support.h"
#include "x11/X11Windows.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <xkbcommon/xkbcommon.h>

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

// The keysym a stroke types; NoSymbol for a character that is none. A character with a keysym of
// its own (Cyrillic, the euro sign) gets that one, as layouts list them so.
KeySym KeySymOf(const KeyStroke& stroke) {
    if (stroke.key != Key::Character) {
        return NamedKeySym(stroke.key);
    }
    const char32_t c = stroke.character;
    if (c < 0x20 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return NoSymbol;
    }
    return xkb_utf32_to_keysym(c);
}

// The character a stroke types, to match a layout that lists it by its Unicode keysym; 0 for
// a named key.
std::uint32_t CharacterOf(const KeyStroke& stroke) {
    return stroke.key == Key::Character ? static_cast<std::uint32_t>(stroke.character) : 0;
}

bool IsLockKey(KeySym sym) {
    return sym == XK_Caps_Lock || sym == XK_Shift_Lock || sym == XK_Num_Lock ||
           sym == XK_Scroll_Lock;
}

struct KeymapDeleter {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};
using Keymap = std::unique_ptr<XkbDescRec, KeymapDeleter>;

// Where a keysym sits on the layout: its keycode, the group it is in and the modifiers that
// choose its level there.
struct Place {
    KeyCode code = 0;
    int group = 0;
    bool shift = false;
    bool level3 = false;
};

// The group of `code` that the server uses while the effective group is `group`: a key with fewer
// groups wraps, clamps or redirects, as its own settings say.
int KeyGroup(XkbDescPtr xkb, int code, int group) {
    const int groups = XkbKeyNumGroups(xkb, code);
    if (group < groups) {
        return group;
    }
    const unsigned char info = XkbKeyGroupInfo(xkb, code);
    switch (XkbOutOfRangeGroupAction(info)) {
    case XkbClampIntoRange:
        return groups - 1;
    case XkbRedirectIntoRange: {
        const int redirect = XkbOutOfRangeGroupNumber(info);
        return redirect < groups ? redirect : 0;
    }
    default:
        return group % groups;
    }
}

// The real modifier that the layout's third-level shift (AltGr) sets; 0 when it has none. Shift
// is always ShiftMask.
struct LevelModifiers {
    unsigned level3Mask = 0;
};

// The modifiers that choose `level` of `code` in `keyGroup`, as Shift and AltGr; nullopt when the
// level needs any other modifier (Lock, NumLock) or none of its entries is active.
std::optional<std::pair<bool, bool>> LevelKeys(XkbDescPtr xkb, int code, int keyGroup, int level,
                                               const LevelModifiers& modifiers) {
    if (level == 0) {
        return std::pair{false, false};
    }
    const XkbKeyTypePtr type = XkbKeyKeyType(xkb, code, keyGroup);
    std::optional<std::pair<bool, bool>> best;
    for (int entry = 0; entry < type->map_count; ++entry) {
        const XkbKTMapEntryRec& map = type->map[entry];
        if (!map.active || map.level != level || map.mods.mask == 0) {
            continue;
        }
        const unsigned rest = map.mods.mask & ~(ShiftMask | modifiers.level3Mask);
        if (rest != 0 || (modifiers.level3Mask == 0 && (map.mods.mask & ~ShiftMask) != 0)) {
            continue;
        }
        const bool shift = (map.mods.mask & ShiftMask) != 0;
        const bool level3 =
            modifiers.level3Mask != 0 && (map.mods.mask & modifiers.level3Mask) != 0;
        // Fewer modifiers first: a level that Shift alone gives is not sent with AltGr as well.
        if (!best || (shift + level3) < (best->first + best->second)) {
            best = std::pair{shift, level3};
        }
    }
    return best;
}

// Where `sym` sits on the layout as it is now, in every group and level: in the active group
// first, on the level with the fewest modifiers, then in the other groups in order.
std::optional<Place> Locate(XkbDescPtr xkb, int activeGroup, KeySym sym,
                            const LevelModifiers& modifiers, std::uint32_t character = 0) {
    int groupCount = activeGroup + 1;
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        groupCount = std::max<int>(groupCount, XkbKeyNumGroups(xkb, code));
    }
    std::vector<int> groups{activeGroup};
    for (int group = 0; group < groupCount; ++group) {
        if (group != activeGroup) {
            groups.push_back(group);
        }
    }
    for (int group : groups) {
        std::optional<Place> best;
        for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
            if (XkbKeyNumGroups(xkb, code) == 0) {
                continue;
            }
            const int keyGroup = KeyGroup(xkb, code, group);
            const int width = XkbKeyGroupWidth(xkb, code, keyGroup);
            for (int level = 0; level < width; ++level) {
                const KeySym entry = XkbKeySymEntry(xkb, code, level, keyGroup);
                if (entry != sym && (character == 0 || entry == NoSymbol ||
                                     xkb_keysym_to_utf32(entry) != character)) {
                    continue;
                }
                const auto keys = LevelKeys(xkb, code, keyGroup, level, modifiers);
                if (!keys) {
                    continue;
                }
                const Place place{static_cast<KeyCode>(code), group, keys->first, keys->second};
                const auto cost = [](const Place& p) { return p.shift + 2 * p.level3; };
                if (!best || cost(place) < cost(*best)) {
                    best = place;
                }
            }
        }
        if (best) {
            return best;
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
// Caps Lock set again, the user's group locked again. A modifier the user held is not pressed
// again: we cannot tell whether they let go of it meanwhile, and pressing it would leave it stuck
// down.
class KeySession {
public:
    KeySession(Display* display, int lockedGroup)
        : display_(display), userGroup_(lockedGroup), group_(lockedGroup) {}
    ~KeySession() {
        ErrorTrap trap(display_);
        ReleaseOwnKeys();
        if (capsUnlocked_) {
            XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
        }
        LockGroup(userGroup_);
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
    // The server applies the lock before the key events that follow it on this connection.
    void LockGroup(int group) {
        if (group != group_) {
            XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group));
            group_ = group;
        }
    }

private:
    Display* display_;
    std::vector<KeyCode> down_;
    bool capsUnlocked_ = false;
    int userGroup_;
    int group_;
};

// The keys that give Shift, Ctrl, Alt and the third level (AltGr); 0 where the layout has none.
struct ModifierCodes {
    KeyCode shift = 0;
    KeyCode ctrl = 0;
    KeyCode alt = 0;
    KeyCode level3 = 0;
};

// The real modifier that `code` sets, from the server's modifier map; 0 when none.
unsigned ModifierOf(XModifierKeymap* modifiers, KeyCode code) {
    for (int index = 0; modifiers && index < 8; ++index) {
        for (int k = 0; k < modifiers->max_keypermod; ++k) {
            if (modifiers->modifiermap[index * modifiers->max_keypermod + k] == code) {
                return 1u << index;
            }
        }
    }
    return 0;
}

ModifierCodes FindModifiers(XkbDescPtr xkb, int group) {
    auto find = [&](KeySym left, KeySym right) -> KeyCode {
        for (KeySym sym : {left, right}) {
            if (auto place = Locate(xkb, group, sym, {}); place && !place->shift) {
                return place->code;
            }
        }
        return 0;
    };
    ModifierCodes codes{find(XK_Shift_L, XK_Shift_R), find(XK_Control_L, XK_Control_R),
                        find(XK_Alt_L, XK_Alt_R), find(XK_ISO_Level3_Shift, XK_Mode_switch)};
    if (codes.alt == 0) {
        codes.alt = find(XK_Meta_L, XK_Meta_R);
    }
    return codes;
}

// One key press and release, in `group`, with the modifiers held for it.
struct Tap {
    KeyCode code = 0;
    int group = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool level3 = false;
};

struct TapPlan {
    std::vector<Tap> taps;
    // Caps Lock would change what they type.
    bool hasLetters = false;
    // A key the layout lacks was bound to a spare keycode.
    bool boundSpare = false;
};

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
        return Result::Fail(FailureKind::ModifierHeld);
    }
    return Result::Ok();
}

void PressTaps(const std::vector<Tap>& taps, const ModifierCodes& modifiers, KeySession& session) {
    KeyCode lastCode = 0;
    for (const Tap& tap : taps) {
        const std::array<std::pair<KeyCode, bool>, 4> wanted{{{modifiers.shift, tap.shift},
                                                              {modifiers.ctrl, tap.ctrl},
                                                              {modifiers.alt, tap.alt},
                                                              {modifiers.level3, tap.level3}}};
        for (const auto& [code, on] : wanted) {
            if (code != 0 && !on && session.IsPressed(code)) {
                session.Release(code);
            }
        }
        session.LockGroup(tap.group);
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

// The taps that type `strokes` on the layout as it is now, each key found in every group and
// level. A key the layout lacks gets a keycode from `bindSpare`. Fails on a key that cannot be
// typed.
Result
PlanTaps(const std::vector<KeyStroke>& strokes, XkbDescPtr xkb, int group,
         const LevelModifiers& levels, const ModifierCodes& modifiers,
         const std::function<std::optional<KeyCode>(KeySym, const std::vector<Tap>&)>& bindSpare,
         TapPlan& plan) {
    plan.taps.reserve(strokes.size());
    for (const KeyStroke& stroke : strokes) {
        const KeySym sym = KeySymOf(stroke);
        if (sym == NoSymbol) {
            return Result::Fail(FailureKind::KeyNotTypable, ToKeyString({stroke}));
        }
        KeySym lower = 0;
        KeySym upper = 0;
        XConvertCase(sym, &lower, &upper);
        plan.hasLetters = plan.hasLetters || lower != upper;

        std::optional<Place> place = Locate(xkb, group, sym, levels, CharacterOf(stroke));
        if (!place) {
            const std::optional<KeyCode> code = bindSpare(sym, plan.taps);
            if (!code) {
                return Result::Fail(FailureKind::KeyNotTypable, ToKeyString({stroke}));
            }
            plan.boundSpare = true;
            // Bound with its other case on the Shift level, as a letter key carries it.
            place = Place{*code, group, sym != lower, false};
        }
        const Tap tap{place->code, place->group, stroke.shift || place->shift,
                      stroke.ctrl, stroke.alt,   place->level3};
        if ((tap.shift && modifiers.shift == 0) || (tap.ctrl && modifiers.ctrl == 0) ||
            (tap.alt && modifiers.alt == 0) || (tap.level3 && modifiers.level3 == 0)) {
            return Result::Fail(FailureKind::KeyNotTypable, ToKeyString(strokes));
        }
        plan.taps.push_back(tap);
    }
    return Result::Ok();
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
    LevelModifiers levels;
    int groupCount = 1;
};

X11Keyboard::X11Keyboard() : display_(XOpenDisplay(nullptr)), ownsDisplay_(true) {
    WatchLayout();
}

X11Keyboard::X11Keyboard(Display* display) : display_(display) {
    WatchLayout();
}

X11Keyboard::~X11Keyboard() {
    UnbindSpareKeys();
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
    for (int code = layout->keys->min_key_code; code <= layout->keys->max_key_code; ++code) {
        layout->groupCount = std::max<int>(layout->groupCount, XkbKeyNumGroups(layout->keys, code));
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
        if (auto level3 = Locate(layout->keys.get(), 0, XK_ISO_Level3_Shift, {})) {
            layout->levels.level3Mask = ModifierOf(modifiers, level3->code);
        }
        XFreeModifiermap(modifiers);
    }
    // A new layout replaces our spare keys; those still there are used again.
    std::erase_if(spare_, [&](const SpareKey& spare) {
        return XkbKeyNumGroups(layout->keys.get(), spare.code) != 1 ||
               FirstSym(layout->keys.get(), spare.code) != spare.sym;
    });
    qCDebug(keysLog) << "keyboard layout read:" << layout->modifierKeys.size() << "modifier keys";
    layout_ = std::move(layout);
    return layout_.get();
}

Result X11Keyboard::Send(const std::vector<KeyStroke>& strokes, bool wait) {
    if (!display_) {
        return Result::Fail(FailureKind::NoConnection);
    }
    if (strokes.empty()) {
        return Result::Ok();
    }
    if (!HasXTest(display_)) {
        return Result::Fail(FailureKind::KeysRefused, "no XTEST extension");
    }
    ErrorTrap trap(display_);
    const Layout* layout = CurrentLayout();
    if (!layout) {
        return Result::Fail(FailureKind::KeysRefused, "the keyboard layout could not be read");
    }
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    const ModifierCodes modifiers = FindModifiers(layout->keys.get(), state.group);
    KeySession session(display_, state.locked_group);

    auto notSent = [&strokes](Result why) {
        qCDebug(keysLog) << "not sent:" << QString::fromStdString(ToKeyString(strokes)) << "-"
                         << KindName(why.kind).data() << why.detail.c_str();
        return why;
    };
    // Every stroke has its key before anything is pressed, so that a key the layout lacks fails
    // the call without half of the keys sent.
    TapPlan plan;
    const auto bindSpare = [this](KeySym sym, const std::vector<Tap>& planned) {
        std::vector<unsigned char> inUse;
        for (const Tap& tap : planned) {
            inUse.push_back(tap.code);
        }
        const auto code = BindSpare(sym, inUse);
        return code ? std::optional<KeyCode>(*code) : std::nullopt;
    };
    const Result planned = PlanTaps(strokes, layout->keys.get(), state.group, layout->levels,
                                    modifiers, bindSpare, plan);
    // The binding stays for later calls, which read the layout afresh and find it there.
    layoutStale_ = layoutStale_ || plan.boundSpare;
    if (!planned) {
        return notSent(planned);
    }
    // A key found only in another group is sent in that group: the server applies the lock
    // before the keys, so the program sees exactly the key asked for. The group the user had is
    // locked again when the call ends. Under a base or latched group the lock is offset by it.
    const int groupOffset = state.group - state.locked_group;
    for (Tap& tap : plan.taps) {
        tap.group -= groupOffset;
        if (tap.group < 0) {
            tap.group += layout->groupCount;
        }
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
    const auto otherGroup = std::count_if(plan.taps.begin(), plan.taps.end(), [&](const Tap& tap) {
        return tap.group != state.locked_group;
    });
    if (otherGroup > 0) {
        qCDebug(keysLog) << otherGroup << "of the keys are sent in another group of the layout than"
                         << "the active one," << state.group + 1;
    }
    PressTaps(plan.taps, modifiers, session);
    if (trap.Failed()) {
        return notSent(Result::Fail(FailureKind::KeysRefused, "a simulated key refused"));
    }
    qCDebug(keysLog) << "pressed" << QString::fromStdString(ToKeyString(strokes)) << "-"
                     << plan.taps.size() << "keys, in" << WindowText(ActiveClient(display_));
    return wait ? WaitProcessed(plan.taps.size()) : Result::Ok();
}

std::optional<unsigned char> X11Keyboard::BindSpare(unsigned long sym,
                                                    const std::vector<unsigned char>& inUse) {
    ++spareClock_;
    // A spare key carries the lower case on its first level and the upper case on its second.
    KeySym cases[2] = {sym, sym};
    XConvertCase(sym, &cases[0], &cases[1]);
    auto known = std::find_if(spare_.begin(), spare_.end(),
                              [&](const SpareKey& spare) { return spare.sym == cases[0]; });
    if (known != spare_.end()) {
        known->lastUse = spareClock_;
        return known->code;
    }
    // A keycode that carries nothing, else the one of ours used longest ago and not by this call.
    XkbDescPtr xkb = layout_->keys.get();
    std::optional<unsigned char> code;
    for (int candidate = xkb->min_key_code; !code && candidate <= xkb->max_key_code; ++candidate) {
        const bool ours = std::any_of(spare_.begin(), spare_.end(), [&](const SpareKey& spare) {
            return spare.code == candidate;
        });
        if (!ours && XkbKeyNumGroups(xkb, candidate) == 0) {
            code = static_cast<unsigned char>(candidate);
        }
    }
    auto oldest = spare_.end();
    if (!code) {
        for (auto spare = spare_.begin(); spare != spare_.end(); ++spare) {
            const bool used = std::find(inUse.begin(), inUse.end(), spare->code) != inUse.end();
            if (!used && (oldest == spare_.end() || spare->lastUse < oldest->lastUse)) {
                oldest = spare;
            }
        }
        if (oldest == spare_.end()) {
            return std::nullopt;
        }
        code = oldest->code;
        spare_.erase(oldest);
    }
    XChangeKeyboardMapping(display_, *code, 2, cases, 1);
    spare_.push_back(SpareKey{*code, cases[0], spareClock_});
    qCDebug(keysLog) << "bound keysym" << QString::number(sym, 16) << "to spare keycode" << *code
                     << "(not on the layout); kept for later calls";
    return code;
}

void X11Keyboard::UnbindSpareKeys() {
    if (!display_ || spare_.empty()) {
        return;
    }
    ErrorTrap trap(display_);
    for (const SpareKey& spare : spare_) {
        // Only a binding of ours that is still there: a layout set meanwhile stays as it is.
        int perCode = 0;
        KeySym* now = XGetKeyboardMapping(display_, spare.code, 1, &perCode);
        const bool stillOurs = now && perCode > 0 && now[0] == spare.sym;
        if (now) {
            XFree(now);
        }
        if (stillOurs) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display_, spare.code, 2, none, 1);
        }
    }
    spare_.clear();
    XSync(display_, False);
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
            return Result::Fail(FailureKind::KeysNotHandled);
        case PingResult::Failed:
            qCDebug(keysLog) << WindowText(client) << "closed before it answered the ping";
            return Result::Fail(FailureKind::KeysReceiverGone);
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
