#include "wayland/WaylandKeyboard.h"

#include "platform/Timeouts.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wayland/LayoutKeys.h"
#include "wayland/Timeouts.h"
#include "wayland/WaylandLog.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <tuple>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace skrivo::platform::wayland {

namespace {

// X programs under Xwayland see no keycode above 255: spare keys take those below it first.
constexpr std::uint32_t HighestXKeycode = 255;

std::uint32_t ModMask(xkb_keymap* keymap, const char* name) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : (1u << index);
}

} // namespace

WaylandKeyboard::WaylandKeyboard(WaylandConnection& connection) : connection_(connection) {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context_ == nullptr || connection_.KeyboardManager() == nullptr ||
        connection_.Seat() == nullptr) {
        return;
    }
    // The user's layout as the environment names it; the compositor's own configuration is not
    // visible to its clients.
    const char* layout = std::getenv("XKB_DEFAULT_LAYOUT");
    const char* variant = std::getenv("XKB_DEFAULT_VARIANT");
    xkb_rule_names names{};
    names.layout = (layout != nullptr && *layout != '\0') ? layout : "us";
    names.variant = (layout != nullptr && *layout != '\0') ? variant : nullptr;
    xkb_keymap* base = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (base == nullptr) {
        qCWarning(keysLog) << "the keyboard layout" << names.layout << "could not be compiled";
        return;
    }
    char* text = xkb_keymap_get_as_string(base, XKB_KEYMAP_FORMAT_TEXT_V1);
    baseKeymap_ = text != nullptr ? text : "";
    std::free(text);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(base); code <= xkb_keymap_max_keycode(base);
         ++code) {
        const char* name = xkb_keymap_key_get_name(base, code);
        if (code >= 8 && name != nullptr && xkb_keymap_num_layouts_for_key(base, code) == 0) {
            free_.emplace_back(code, name);
            pool_.push_back(code);
        }
    }
    std::stable_partition(free_.begin(), free_.end(),
                          [](const auto& spare) { return spare.first <= HighestXKeycode; });
    xkb_keymap_unref(base);
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        connection_.KeyboardManager(), connection_.Seat());
    created_ = WaylandConnection::Clock::now();
    if (!Upload()) {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
        keyboard_ = nullptr;
        return;
    }
    qCDebug(keysLog) << "virtual keyboard created with layout" << names.layout << ";"
                     << free_.size() << "keycodes free for characters it lacks";
}

WaylandKeyboard::~WaylandKeyboard() {
    if (keyboard_ != nullptr) {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    }
    if (keymap_ != nullptr) {
        xkb_keymap_unref(keymap_);
    }
    if (context_ != nullptr) {
        xkb_context_unref(context_);
    }
}

bool WaylandKeyboard::Upload() {
    std::string text = baseKeymap_;
    if (!spare_.empty()) {
        const std::size_t symbols = text.find("xkb_symbols");
        const std::size_t end = symbols == std::string::npos ? symbols : text.find("\n};", symbols);
        if (end == std::string::npos) {
            qCWarning(keysLog) << "the layout has no symbols section to add keys to";
            return false;
        }
        std::string keys;
        for (const Spare& spare : spare_) {
            char symName[64] = {};
            xkb_keysym_get_name(spare.sym, symName, sizeof symName);
            keys += "\n\tkey <" + spare.name + "> { [ " + symName + " ] };";
        }
        text.insert(end, keys);
    }
    xkb_keymap* compiled = xkb_keymap_new_from_string(
        context_, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (compiled == nullptr) {
        qCWarning(keysLog) << "the layout with" << spare_.size() << "spare keys does not compile";
        return false;
    }
    // The compositor maps the descriptor; the size counts the closing NUL.
    const int fd = memfd_create("skrivo-keymap", MFD_CLOEXEC);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < text.size() + 1;) {
        const ssize_t n = write(fd, text.c_str() + done, text.size() + 1 - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    if (!written) {
        qCWarning(keysLog) << "the keymap could not be written:" << std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        xkb_keymap_unref(compiled);
        return false;
    }
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(text.size() + 1));
    // The request carries a copy of the descriptor.
    close(fd);
    if (keymap_ != nullptr) {
        xkb_keymap_unref(keymap_);
    }
    keymap_ = compiled;
    shift_ = ModMask(keymap_, XKB_MOD_NAME_SHIFT);
    ctrl_ = ModMask(keymap_, XKB_MOD_NAME_CTRL);
    alt_ = ModMask(keymap_, XKB_MOD_NAME_ALT);
    wl_display_flush(connection_.Display());
    return true;
}

std::optional<WaylandKeyboard::Tap> WaylandKeyboard::Locate(std::uint32_t sym, char32_t character,
                                                            bool spareKeys) const {
    // The keysym itself first, anywhere on the layout; then any keysym that types the character
    // (a keypad key, a dead-key-free twin).
    for (const bool byCharacter : {false, true}) {
        if (byCharacter && character == 0) {
            break;
        }
        const xkb_layout_index_t groups = xkb_keymap_num_layouts(keymap_);
        for (xkb_layout_index_t group = 0; group < groups; ++group) {
            for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
                 code <= xkb_keymap_max_keycode(keymap_); ++code) {
                if (code < 8 || group >= xkb_keymap_num_layouts_for_key(keymap_, code) ||
                    (!spareKeys && std::find(pool_.begin(), pool_.end(), code) != pool_.end())) {
                    continue;
                }
                const xkb_level_index_t levels =
                    xkb_keymap_num_levels_for_key(keymap_, code, group);
                for (xkb_level_index_t level = 0; level < levels; ++level) {
                    const xkb_keysym_t* syms = nullptr;
                    const int count =
                        xkb_keymap_key_get_syms_by_level(keymap_, code, group, level, &syms);
                    if (count != 1 || (byCharacter ? xkb_keysym_to_utf32(syms[0]) != character
                                                   : syms[0] != sym)) {
                        continue;
                    }
                    if (level == 0) {
                        return Tap{code - 8, group, 0};
                    }
                    xkb_mod_mask_t masks[16];
                    const std::size_t found = xkb_keymap_key_get_mods_for_level(
                        keymap_, code, group, level, masks, std::size(masks));
                    std::optional<xkb_mod_mask_t> best;
                    for (std::size_t m = 0; m < found; ++m) {
                        // A level that Ctrl or Alt chooses would turn the key into a shortcut.
                        if ((masks[m] & (ctrl_ | alt_)) != 0) {
                            continue;
                        }
                        if (!best || std::popcount(masks[m]) < std::popcount(*best)) {
                            best = masks[m];
                        }
                    }
                    if (best) {
                        return Tap{code - 8, group, *best};
                    }
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> WaylandKeyboard::BindSpare(std::uint32_t sym,
                                                        const std::vector<std::uint32_t>& inUse) {
    std::optional<std::uint32_t> code;
    std::string name;
    if (!free_.empty()) {
        std::tie(code, name) = free_.front();
        free_.erase(free_.begin());
    } else {
        auto oldest = spare_.end();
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
        name = oldest->name;
        spare_.erase(oldest);
    }
    spare_.push_back({*code, name, sym, ++useClock_});
    char symName[64] = {};
    xkb_keysym_get_name(sym, symName, sizeof symName);
    qCDebug(keysLog) << "bound" << symName << "to spare keycode" << *code
                     << "(not on the layout); kept for later calls";
    return code;
}

std::uint32_t WaylandKeyboard::NextTime() {
    // Distinct times: a program may merge two taps of one key within the same millisecond.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        WaylandConnection::Clock::now().time_since_epoch());
    lastTime_ = std::max(static_cast<std::uint32_t>(now.count()), lastTime_ + 1);
    return lastTime_;
}

Result WaylandKeyboard::Send(const std::vector<KeyStroke>& strokes, bool wait) {
    if (!connection_.Connected()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    if (!Ready()) {
        return Result::Fail(FailureKind::KeysRefused, "no virtual keyboard");
    }
    if (strokes.empty()) {
        return Result::Ok();
    }
    auto notSent = [&strokes](Result why) {
        qCDebug(keysLog) << "not sent:" << QString::fromStdString(ToKeyString(strokes)) << "-"
                         << KindName(why.kind).data() << why.detail.c_str();
        return why;
    };
    // Every stroke has its key before anything is pressed, so that a key the layout lacks fails
    // the call without half of the keys sent. Keys the layout lacks are bound first, all at once,
    // and the layout uploaded again with them.
    bool bound = false;
    // The spare keys this call types: none of them is given to another character meanwhile.
    std::vector<std::uint32_t> inUse;
    for (const KeyStroke& stroke : strokes) {
        const std::uint32_t sym = KeySymOf(stroke);
        if (sym == XKB_KEY_NoSymbol) {
            return notSent(Result::Fail(FailureKind::KeyNotTypable, ToKeyString({stroke})));
        }
        const char32_t character = stroke.key == Key::Character ? stroke.character : 0;
        auto spare = std::find_if(spare_.begin(), spare_.end(),
                                  [&](const Spare& bound) { return bound.sym == sym; });
        if (spare != spare_.end()) {
            spare->lastUse = ++useClock_;
            inUse.push_back(spare->code);
        } else if (!Locate(sym, character, false)) {
            const std::optional<std::uint32_t> code = BindSpare(sym, inUse);
            if (!code) {
                // More characters off the layout in one call than there are spare keycodes.
                return notSent(Result::Fail(FailureKind::KeyNotTypable, ToKeyString({stroke})));
            }
            inUse.push_back(*code);
            bound = true;
        }
    }
    if (bound && !Upload()) {
        return notSent(Result::Fail(FailureKind::KeysRefused, "the layout could not be extended"));
    }
    std::vector<Tap> taps;
    for (const KeyStroke& stroke : strokes) {
        const char32_t character = stroke.key == Key::Character ? stroke.character : 0;
        std::optional<Tap> tap = Locate(KeySymOf(stroke), character);
        if (!tap) {
            return notSent(Result::Fail(FailureKind::KeyNotTypable, ToKeyString({stroke})));
        }
        tap->mods |=
            (stroke.shift ? shift_ : 0) | (stroke.ctrl ? ctrl_ : 0) | (stroke.alt ? alt_ : 0);
        if ((stroke.shift && shift_ == 0) || (stroke.ctrl && ctrl_ == 0) ||
            (stroke.alt && alt_ == 0)) {
            return notSent(Result::Fail(FailureKind::KeyNotTypable, ToKeyString({stroke})));
        }
        taps.push_back(*tap);
    }
    // The focused program takes in a new keyboard before it sees its keys.
    const auto settled = created_ + timeouts::wayland::NewKeyboardSettle;
    if (WaylandConnection::Clock::now() < settled) {
        connection_.WaitUntil(settled, [] { return false; });
    }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> state;
    for (const Tap& tap : taps) {
        if (!state || state->first != tap.mods || state->second != tap.group) {
            zwp_virtual_keyboard_v1_modifiers(keyboard_, tap.mods, 0, 0, tap.group);
            state = {tap.mods, tap.group};
        }
        zwp_virtual_keyboard_v1_key(keyboard_, NextTime(), tap.code, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard_, NextTime(), tap.code,
                                    WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    if (!connection_.Serve()) {
        return notSent(Result::Fail(FailureKind::NoConnection));
    }
    qCDebug(keysLog) << "pressed" << QString::fromStdString(ToKeyString(strokes)) << "-"
                     << taps.size() << "keys";
    if (!wait) {
        return Result::Ok();
    }
    const auto started = WaylandConnection::Clock::now();
    const auto bound_ = timeouts::KeyProcessedWait +
                        timeouts::KeyProcessedWaitPerKey * static_cast<long>(taps.size());
    if (!connection_.Roundtrip(started + bound_)) {
        return Result::Fail(connection_.Connected() ? FailureKind::KeysNotHandled
                                                    : FailureKind::NoConnection);
    }
    qCDebug(keysLog) << "the compositor took the keys after"
                     << std::chrono::duration<double, std::milli>(WaylandConnection::Clock::now() -
                                                                  started)
                            .count()
                     << "ms";
    return Result::Ok();
}

} // namespace skrivo::platform::wayland
