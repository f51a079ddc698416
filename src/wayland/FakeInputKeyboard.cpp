#include "wayland/FakeInputKeyboard.h"

#include "fake-input-client-protocol.h"
#include "platform/Timeouts.h"
#include "wayland/Timeouts.h"
#include "wayland/WaylandLog.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace skrivo::platform::wayland {

namespace {

void NoEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void NoLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void NoKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void NoModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void NoRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

} // namespace

FakeInputKeyboard::FakeInputKeyboard(WaylandConnection& connection) : connection_(connection) {
    if (connection_.FakeInput() == nullptr || connection_.Seat() == nullptr) {
        return;
    }
    org_kde_kwin_fake_input_authenticate(connection_.FakeInput(), "Skrivo",
                                         "types into the programs it moves table rows between");
    // The seat hands its keymap to every keyboard a client asks for, focused or not.
    static const wl_keyboard_listener listener = {
        &FakeInputKeyboard::OnKeymap, &NoEnter, &NoLeave, &NoKey, &NoModifiers, &NoRepeat};
    keyboard_ = wl_seat_get_keyboard(connection_.Seat());
    wl_keyboard_add_listener(keyboard_, &listener, this);
    connection_.Roundtrip(WaylandConnection::Clock::now() + timeouts::wayland::RoundtripWait);
    if (layout_ == nullptr) {
        qCWarning(keysLog) << "the compositor gave no keyboard layout to type on";
    }
}

FakeInputKeyboard::~FakeInputKeyboard() {
    if (keyboard_ != nullptr) {
        wl_keyboard_destroy(keyboard_);
    }
}

void FakeInputKeyboard::OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                                 std::uint32_t size) {
    auto* self = static_cast<FakeInputKeyboard*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        qCWarning(keysLog) << "the seat's keymap is in a format other than xkb:" << format;
        return;
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) {
        qCWarning(keysLog) << "the seat's keymap could not be read";
        return;
    }
    // The size counts a closing NUL.
    const std::string text(static_cast<const char*>(mapped), size - 1);
    munmap(mapped, size);
    std::unique_ptr<LayoutKeys> layout = LayoutKeys::FromKeymap(text.c_str());
    if (layout == nullptr) {
        qCWarning(keysLog) << "the seat's keymap does not compile; the last one is kept";
        return;
    }
    qCDebug(keysLog) << "the seat's keymap has" << layout->Layouts() << "layouts";
    self->layout_ = std::move(layout);
}

Result FakeInputKeyboard::CheckTypable(const std::vector<KeyStroke>& strokes) {
    connection_.Serve();
    if (layout_ == nullptr) {
        return Result::Fail(FailureKind::KeysRefused, "no keyboard layout");
    }
    std::vector<KeyTap> taps;
    return layout_->Plan(strokes, taps);
}

Result FakeInputKeyboard::Send(const std::vector<KeyStroke>& strokes, bool wait) {
    if (!connection_.Serve()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    if (layout_ == nullptr) {
        return Result::Fail(FailureKind::KeysRefused, "no keyboard layout");
    }
    std::vector<KeyTap> taps;
    if (Result planned = layout_->Plan(strokes, taps); !planned) {
        qCDebug(keysLog) << "not sent:" << QString::fromStdString(ToKeyString(strokes)) << "-"
                         << KindName(planned.kind).data() << planned.detail.c_str();
        return planned;
    }
    org_kde_kwin_fake_input* input = connection_.FakeInput();
    // Each key with its own modifier keys, all released before the next: no modifier is left down
    // whatever happens after.
    for (const KeyTap& tap : taps) {
        for (const std::uint32_t held : tap.held) {
            org_kde_kwin_fake_input_keyboard_key(input, held, WL_KEYBOARD_KEY_STATE_PRESSED);
        }
        org_kde_kwin_fake_input_keyboard_key(input, tap.code, WL_KEYBOARD_KEY_STATE_PRESSED);
        org_kde_kwin_fake_input_keyboard_key(input, tap.code, WL_KEYBOARD_KEY_STATE_RELEASED);
        for (auto held = tap.held.rbegin(); held != tap.held.rend(); ++held) {
            org_kde_kwin_fake_input_keyboard_key(input, *held, WL_KEYBOARD_KEY_STATE_RELEASED);
        }
    }
    if (!connection_.Serve()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    qCDebug(keysLog) << "pressed" << QString::fromStdString(ToKeyString(strokes)) << "-"
                     << taps.size() << "keys";
    if (!wait) {
        return Result::Ok();
    }
    const auto bound = timeouts::KeyProcessedWait +
                       timeouts::KeyProcessedWaitPerKey * static_cast<long>(taps.size());
    if (!connection_.Roundtrip(WaylandConnection::Clock::now() + bound)) {
        return Result::Fail(connection_.Connected() ? FailureKind::KeysNotHandled
                                                    : FailureKind::NoConnection);
    }
    return Result::Ok();
}

} // namespace skrivo::platform::wayland
