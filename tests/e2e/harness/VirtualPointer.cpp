#include "VirtualPointer.h"

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <QThread>
#include <algorithm>
#include <time.h>
#include <wayland-client.h>

namespace skrivo::e2e {

namespace {

// Linux's input event codes (linux/input-event-codes.h) for the buttons.
constexpr unsigned ButtonLeft = 0x110;
constexpr unsigned ButtonRight = 0x111;

// A program takes up a new pointer after the seat's capabilities event has reached it and it
// has asked for the pointer: a few ms; a loaded machine gets far more.
constexpr unsigned long PointerTakenUpMs = 300;
// Between the motion and the press, so that the program under the pointer has been told it
// entered its window before the press comes.
constexpr unsigned long EnterSettleMs = 30;

} // namespace

// One output of the compositor: where it lies and its current size, once it has said so.
struct VirtualPointer::Output {
    wl_output* output = nullptr;
    QPoint position;
    QSize size;

    static void Geometry(void* data, wl_output*, int x, int y, int, int, int, const char*,
                         const char*, int) {
        static_cast<Output*>(data)->position = QPoint(x, y);
    }
    static void Mode(void* data, wl_output*, unsigned flags, int width, int height, int) {
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
            static_cast<Output*>(data)->size = QSize(width, height);
        }
    }
    static void Done(void*, wl_output*) {}
    static void Scale(void*, wl_output*, int) {}
    static const wl_output_listener Listener;
};

const wl_output_listener VirtualPointer::Output::Listener = {
    &Output::Geometry, &Output::Mode, &Output::Done, &Output::Scale, nullptr, nullptr};

void VirtualPointer::Global(void* data, wl_registry* registry, unsigned name, const char* interface,
                            unsigned version) {
    auto* self = static_cast<VirtualPointer*>(data);
    const QByteArray named(interface);
    if (named == wl_seat_interface.name && self->seat_ == nullptr) {
        self->seat_ =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (named == zwlr_virtual_pointer_manager_v1_interface.name) {
        self->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (named == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
        wl_output_add_listener(output->output, &Output::Listener, output.get());
        self->outputs_.push_back(std::move(output));
    }
}

VirtualPointer::VirtualPointer() {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        error_ = "no Wayland compositor to connect to (WAYLAND_DISPLAY: " +
                 qEnvironmentVariable("WAYLAND_DISPLAY") + ")";
        return;
    }
    static const wl_registry_listener listener = {&VirtualPointer::Global,
                                                  &VirtualPointer::GlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // The globals, then what the outputs say of themselves.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
        error_ = "the compositor's globals could not be listed";
        return;
    }
    if (manager_ == nullptr) {
        error_ = "the compositor offers no zwlr_virtual_pointer_manager_v1";
        return;
    }
    for (const auto& output : outputs_) {
        screen_ = screen_.united(QRect(output->position, output->size));
    }
    if (screen_.isEmpty()) {
        error_ = "the compositor told no output's size";
        return;
    }
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
    if (wl_display_roundtrip(display_) < 0) {
        error_ = "the compositor refused the virtual pointer";
        return;
    }
    QThread::msleep(PointerTakenUpMs);
}

VirtualPointer::~VirtualPointer() {
    if (display_ == nullptr) {
        return;
    }
    if (pointer_ != nullptr) {
        zwlr_virtual_pointer_v1_destroy(pointer_);
    }
    if (manager_ != nullptr) {
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    }
    for (const auto& output : outputs_) {
        wl_output_destroy(output->output);
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
    wl_display_roundtrip(display_);
    wl_display_disconnect(display_);
}

unsigned VirtualPointer::Now() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

bool VirtualPointer::Flush() {
    // A round trip: the compositor has handled every request once it answers.
    return wl_display_roundtrip(display_) >= 0;
}

bool VirtualPointer::Motion(QPoint at) {
    // Positions are given as fractions of the whole screen; the compositor maps them onto it.
    const QPoint inside = at - screen_.topLeft();
    zwlr_virtual_pointer_v1_motion_absolute(
        pointer_, Now(), static_cast<unsigned>(inside.x()), static_cast<unsigned>(inside.y()),
        static_cast<unsigned>(screen_.width()), static_cast<unsigned>(screen_.height()));
    zwlr_virtual_pointer_v1_frame(pointer_);
    return Flush();
}

bool VirtualPointer::MoveTo(QPoint at) {
    if (!Ready() || !screen_.contains(at)) {
        return false;
    }
    // From one pixel beside it: a move to where the pointer already is tells no program anything,
    // and the program under it must see the pointer arrive.
    const QPoint beside = at.x() > screen_.left() ? at - QPoint(1, 0) : at + QPoint(1, 0);
    return Motion(beside) && Motion(at);
}

bool VirtualPointer::Click(QPoint at, Button button) {
    if (!MoveTo(at)) {
        return false;
    }
    QThread::msleep(EnterSettleMs);
    const unsigned code = button == Button::Left ? ButtonLeft : ButtonRight;
    zwlr_virtual_pointer_v1_button(pointer_, Now(), code, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    if (!Flush()) {
        return false;
    }
    zwlr_virtual_pointer_v1_button(pointer_, Now(), code, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    return Flush();
}

} // namespace skrivo::e2e
