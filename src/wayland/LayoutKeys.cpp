#include "wayland/LayoutKeys.h"

#include <algorithm>
#include <linux/input-event-codes.h>
#include <optional>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace skrivo::platform::wayland {

namespace {

// xkb keycodes are evdev codes plus 8.
constexpr std::uint32_t EvdevOffset = 8;
// X programs under Xwayland see no keycode above 255.
constexpr std::uint32_t HighestXKeycode = 255;

std::uint32_t NamedKeySym(Key key) {
    switch (key) {
    case Key::Character:
        break;
    case Key::Tab:
        return XKB_KEY_Tab;
    case Key::Enter:
        return XKB_KEY_Return;
    case Key::Down:
        return XKB_KEY_Down;
    case Key::Up:
        return XKB_KEY_Up;
    case Key::Left:
        return XKB_KEY_Left;
    case Key::Right:
        return XKB_KEY_Right;
    case Key::Home:
        return XKB_KEY_Home;
    case Key::End:
        return XKB_KEY_End;
    case Key::PageUp:
        return XKB_KEY_Prior;
    case Key::PageDown:
        return XKB_KEY_Next;
    case Key::Delete:
        return XKB_KEY_Delete;
    case Key::Insert:
        return XKB_KEY_Insert;
    case Key::Backspace:
        return XKB_KEY_BackSpace;
    case Key::Escape:
        return XKB_KEY_Escape;
    case Key::Space:
        return XKB_KEY_space;
    case Key::Break:
        return XKB_KEY_Break;
    case Key::CapsLock:
        return XKB_KEY_Caps_Lock;
    case Key::NumLock:
        return XKB_KEY_Num_Lock;
    case Key::ScrollLock:
        return XKB_KEY_Scroll_Lock;
    case Key::PrintScreen:
        return XKB_KEY_Print;
    case Key::Help:
        return XKB_KEY_Help;
    case Key::F1:
        return XKB_KEY_F1;
    case Key::F2:
        return XKB_KEY_F2;
    case Key::F3:
        return XKB_KEY_F3;
    case Key::F4:
        return XKB_KEY_F4;
    case Key::F5:
        return XKB_KEY_F5;
    case Key::F6:
        return XKB_KEY_F6;
    case Key::F7:
        return XKB_KEY_F7;
    case Key::F8:
        return XKB_KEY_F8;
    case Key::F9:
        return XKB_KEY_F9;
    case Key::F10:
        return XKB_KEY_F10;
    case Key::F11:
        return XKB_KEY_F11;
    case Key::F12:
        return XKB_KEY_F12;
    case Key::Add:
        return XKB_KEY_KP_Add;
    case Key::Subtract:
        return XKB_KEY_KP_Subtract;
    case Key::Multiply:
        return XKB_KEY_KP_Multiply;
    case Key::Divide:
        return XKB_KEY_KP_Divide;
    }
    return XKB_KEY_NoSymbol;
}

struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;

struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using State = std::unique_ptr<xkb_state, StateDeleter>;

// The key that carries one of `syms` on its first level of the first layout, `preferred` (an
// evdev code) when it does: keymaps also bind modifiers to keys no keyboard has. 0 when none.
std::uint32_t KeyWith(xkb_keymap* keymap, std::uint32_t preferred,
                      std::initializer_list<xkb_keysym_t> syms) {
    auto carries = [&](xkb_keycode_t code) {
        const xkb_keysym_t* found = nullptr;
        return xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &found) == 1 &&
               std::find(syms.begin(), syms.end(), found[0]) != syms.end();
    };
    if (carries(preferred + EvdevOffset)) {
        return preferred + EvdevOffset;
    }
    for (const xkb_keysym_t wanted : syms) {
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
             code <= xkb_keymap_max_keycode(keymap); ++code) {
            const xkb_keysym_t* found = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &found) == 1 &&
                found[0] == wanted) {
                return code;
            }
        }
    }
    return 0;
}

} // namespace

std::uint32_t KeySymOf(const KeyStroke& stroke) {
    if (stroke.key != Key::Character) {
        return NamedKeySym(stroke.key);
    }
    const char32_t c = stroke.character;
    if (c < 0x20 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return XKB_KEY_NoSymbol;
    }
    return xkb_utf32_to_keysym(c);
}

std::unique_ptr<LayoutKeys> LayoutKeys::FromKeymap(const std::string& text) {
    Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) {
        return nullptr;
    }
    xkb_keymap* keymap = xkb_keymap_new_from_string(
        context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return keymap != nullptr ? std::unique_ptr<LayoutKeys>(new LayoutKeys(keymap)) : nullptr;
}

std::unique_ptr<LayoutKeys> LayoutKeys::FromNames(const std::string& layouts,
                                                  const std::string& variants) {
    Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) {
        return nullptr;
    }
    xkb_rule_names names{};
    names.layout = layouts.c_str();
    names.variant = variants.empty() ? nullptr : variants.c_str();
    xkb_keymap* keymap =
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return keymap != nullptr ? std::unique_ptr<LayoutKeys>(new LayoutKeys(keymap)) : nullptr;
}

LayoutKeys::LayoutKeys(xkb_keymap* keymap) : keymap_(keymap) {
    shift_ = KeyWith(keymap_, KEY_LEFTSHIFT, {XKB_KEY_Shift_L, XKB_KEY_Shift_R});
    ctrl_ = KeyWith(keymap_, KEY_LEFTCTRL, {XKB_KEY_Control_L, XKB_KEY_Control_R});
    alt_ = KeyWith(keymap_, KEY_LEFTALT, {XKB_KEY_Alt_L, XKB_KEY_Meta_L, XKB_KEY_Alt_R});
    level3_ = KeyWith(keymap_, KEY_RIGHTALT, {XKB_KEY_ISO_Level3_Shift});
}

LayoutKeys::~LayoutKeys() {
    xkb_keymap_unref(keymap_);
}

std::uint32_t LayoutKeys::Layouts() const {
    return xkb_keymap_num_layouts(keymap_);
}

bool LayoutKeys::Locate(std::uint32_t sym, bool shortcut, KeyTap& tap) const {
    // The modifier keys that may choose a level, fewest first.
    std::vector<std::vector<std::uint32_t>> levelKeys{{}};
    if (shift_ != 0) {
        levelKeys.push_back({shift_});
    }
    if (level3_ != 0) {
        levelKeys.push_back({level3_});
        if (shift_ != 0) {
            levelKeys.push_back({shift_, level3_});
        }
    }
    const xkb_layout_index_t layouts = std::max<xkb_layout_index_t>(1, Layouts());
    // A key that types the keysym in every layout is taken first; for a shortcut, else one that
    // types it in some layout, the first layout's before the others'.
    std::optional<KeyTap> inSome;
    xkb_layout_index_t inSomeLayout = layouts;
    // Keys an X program sees too (keycodes up to 255) before keys beyond them, whatever the level.
    for (const bool xKeys : {true, false}) {
        for (const std::vector<std::uint32_t>& held : levelKeys) {
            // What each key types with `held` down, in each layout: simulated on the keymap itself,
            // so that a modifier key that acts otherwise in another layout is seen to.
            std::vector<State> states;
            for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
                State state(xkb_state_new(keymap_));
                if (!state) {
                    return false;
                }
                xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, layout);
                for (const std::uint32_t key : held) {
                    xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
                }
                states.push_back(std::move(state));
            }
            for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
                 code <= xkb_keymap_max_keycode(keymap_); ++code) {
                if (code < EvdevOffset || (code <= HighestXKeycode) != xKeys ||
                    std::find(held.begin(), held.end(), code) != held.end()) {
                    continue;
                }
                xkb_layout_index_t matching = 0;
                xkb_layout_index_t first = layouts;
                for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
                    if (xkb_state_key_get_one_sym(states[layout].get(), code) == sym) {
                        ++matching;
                        first = std::min(first, layout);
                    }
                }
                KeyTap found;
                for (const std::uint32_t key : held) {
                    found.held.push_back(key - EvdevOffset);
                }
                found.code = code - EvdevOffset;
                if (matching == layouts) {
                    tap = std::move(found);
                    return true;
                }
                if (shortcut && matching > 0 && first < inSomeLayout) {
                    inSome = std::move(found);
                    inSomeLayout = first;
                }
            }
        }
    }
    if (inSome) {
        tap = std::move(*inSome);
        return true;
    }
    return false;
}

Result LayoutKeys::Plan(const std::vector<KeyStroke>& strokes, std::vector<KeyTap>& taps) const {
    std::vector<KeyTap> planned;
    for (const KeyStroke& stroke : strokes) {
        const std::uint32_t sym = KeySymOf(stroke);
        if (sym == XKB_KEY_NoSymbol) {
            return Result::Fail(FailureKind::KeyNotTypable, ToKeyString({stroke}));
        }
        KeyTap tap;
        if (!Locate(sym, stroke.ctrl || stroke.alt, tap) || (stroke.shift && shift_ == 0) ||
            (stroke.ctrl && ctrl_ == 0) || (stroke.alt && alt_ == 0)) {
            return Result::Fail(FailureKind::NotOnLayout, ToKeyString({stroke}));
        }
        auto hold = [&tap](std::uint32_t key) {
            const std::uint32_t code = key - EvdevOffset;
            if (std::find(tap.held.begin(), tap.held.end(), code) == tap.held.end()) {
                tap.held.push_back(code);
            }
        };
        if (stroke.shift) {
            hold(shift_);
        }
        if (stroke.ctrl) {
            hold(ctrl_);
        }
        if (stroke.alt) {
            hold(alt_);
        }
        planned.push_back(std::move(tap));
    }
    taps.insert(taps.end(), planned.begin(), planned.end());
    return Result::Ok();
}

} // namespace skrivo::platform::wayland
