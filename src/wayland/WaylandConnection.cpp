#include "wayland/WaylandConnection.h"

#include "fake-input-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wayland/Timeouts.h"
#include "wayland/WaylandLog.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <wayland-client.h>

namespace skrivo::platform::wayland {

namespace {

// The newest versions of the protocols that this backend knows.
constexpr std::uint32_t SeatVersion = 1;
constexpr std::uint32_t DataControlVersion = 2;
constexpr std::uint32_t NewestToplevelsVersion = 3;
// Keys came to fake input in version 4.
constexpr std::uint32_t FakeInputVersion = 4;
// Version 5 has everything the backend uses (the initial state, a dialog's parent, the window's
// destructor) and none of the later events it has no use for.
constexpr std::uint32_t PlasmaWindowsVersion = 5;

int MillisecondsUntil(WaylandConnection::Clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - WaylandConnection::Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000));
}

} // namespace

WaylandConnection::WaylandConnection() {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        qCDebug(connectionLog) << "no compositor:" << std::strerror(errno);
        return;
    }
    static const wl_registry_listener listener = {&WaylandConnection::Global,
                                                  &WaylandConnection::GlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    if (!Roundtrip(Clock::now() + timeouts::wayland::RoundtripWait)) {
        qCWarning(connectionLog) << "the compositor did not list its globals";
    }
}

WaylandConnection::~WaylandConnection() {
    notifier_.reset();
    if (display_ == nullptr) {
        return;
    }
    if (toplevels_ != nullptr) {
        zwlr_foreign_toplevel_manager_v1_destroy(toplevels_);
    }
    if (plasmaWindows_ != nullptr) {
        org_kde_plasma_window_management_destroy(plasmaWindows_);
    }
    if (fakeInput_ != nullptr) {
        org_kde_kwin_fake_input_destroy(fakeInput_);
    }
    if (dataControl_ != nullptr) {
        zwlr_data_control_manager_v1_destroy(dataControl_);
    }
    if (keyboardManager_ != nullptr) {
        zwp_virtual_keyboard_manager_v1_destroy(keyboardManager_);
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandConnection::Global(void* data, wl_registry* registry, std::uint32_t name,
                               const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    const std::string_view offered = interface;
    // wlroots compositors offer some of KDE's older interfaces too (server decorations, idle);
    // Plasma's shell only KWin.
    if (offered == "org_kde_plasma_shell") {
        self->kdeSeen_ = true;
    }
    // The first seat is the user's; a second one (rare) is left alone.
    if (offered == wl_seat_interface.name && self->seat_ == nullptr) {
        self->seat_ = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, SeatVersion)));
    } else if (offered == zwp_virtual_keyboard_manager_v1_interface.name) {
        self->keyboardManager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (offered == zwlr_data_control_manager_v1_interface.name && version >= 2) {
        // Version 1 sends no primary selection, but its offers come the same way; 2 is what
        // every wlroots compositor of today offers, and the one measured.
        self->dataControl_ = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface,
                             std::min(version, DataControlVersion)));
    } else if (offered == zwlr_foreign_toplevel_manager_v1_interface.name) {
        self->toplevelsVersion_ = std::min(version, NewestToplevelsVersion);
        self->toplevels_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_foreign_toplevel_manager_v1_interface, self->toplevelsVersion_));
    } else if (offered == org_kde_kwin_fake_input_interface.name && version >= FakeInputVersion) {
        self->fakeInput_ = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, FakeInputVersion));
    } else if (offered == org_kde_plasma_window_management_interface.name &&
               version >= PlasmaWindowsVersion) {
        self->plasmaWindows_ = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
            registry, name, &org_kde_plasma_window_management_interface, PlasmaWindowsVersion));
    } else {
        return;
    }
    qCDebug(connectionLog) << "bound" << interface << "version" << version;
}

void WaylandConnection::GlobalRemove(void*, wl_registry*, std::uint32_t name) {
    // A seat or manager that goes away turns its objects inert; the calls over them fail then.
    qCDebug(connectionLog) << "the compositor removed global" << name;
}

bool WaylandConnection::Connected() const {
    if (display_ == nullptr) {
        return false;
    }
    if (wl_display_get_error(display_) != 0) {
        NoteBroken();
        return false;
    }
    return true;
}

void WaylandConnection::NoteBroken() const {
    if (brokenLogged_) {
        return;
    }
    brokenLogged_ = true;
    const int error = wl_display_get_error(display_);
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    if (error == EPROTO) {
        qCWarning(connectionLog) << "the compositor ended the connection: protocol error" << code
                                 << "on" << (interface ? interface->name : "?") << id;
    } else {
        qCWarning(connectionLog) << "the connection to the compositor broke:"
                                 << std::strerror(error);
    }
}

std::vector<std::string> WaylandConnection::Missing() const {
    std::vector<std::string> missing;
    if (seat_ == nullptr) {
        missing.emplace_back(wl_seat_interface.name);
    }
    if (keyboardManager_ == nullptr && fakeInput_ == nullptr) {
        missing.emplace_back(std::string(zwp_virtual_keyboard_manager_v1_interface.name) + " or " +
                             org_kde_kwin_fake_input_interface.name + " (version 4)");
    }
    if (dataControl_ == nullptr) {
        missing.emplace_back(std::string(zwlr_data_control_manager_v1_interface.name) +
                             " (version 2)");
    }
    if (toplevels_ == nullptr && plasmaWindows_ == nullptr) {
        missing.emplace_back(std::string(zwlr_foreign_toplevel_manager_v1_interface.name) + " or " +
                             org_kde_plasma_window_management_interface.name + " (version 5)");
    }
    return missing;
}

bool WaylandConnection::Pump(Clock::time_point deadline, int extraFd) {
    if (!Connected()) {
        return false;
    }
    // Events already read (by a round trip's wait, say) never show on the socket again: they are
    // handled before anything waits.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            return Connected();
        }
    }
    // A full socket buffer (EAGAIN) is sent on the next pass; the read below does not depend on it.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return Connected();
    }
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {extraFd, POLLIN, 0}};
    const int ready = poll(fds, extraFd >= 0 ? 2 : 1, MillisecondsUntil(deadline));
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (wl_display_read_events(display_) < 0) {
            return Connected();
        }
    } else {
        wl_display_cancel_read(display_);
    }
    wl_display_dispatch_pending(display_);
    return Connected();
}

bool WaylandConnection::Roundtrip(Clock::time_point deadline) {
    if (!Connected()) {
        return false;
    }
    // The answer may come after we gave up waiting for it: the state lives until it does.
    struct Sync {
        bool answered = false;
        bool abandoned = false;
    };
    static const wl_callback_listener listener = {
        [](void* data, wl_callback* callback, std::uint32_t) {
            wl_callback_destroy(callback);
            auto* sync = static_cast<Sync*>(data);
            if (sync->abandoned) {
                delete sync;
            } else {
                sync->answered = true;
            }
        }};
    auto* sync = new Sync;
    wl_callback_add_listener(wl_display_sync(display_), &listener, sync);
    WaitUntil(deadline, [sync] { return sync->answered; });
    if (sync->answered) {
        delete sync;
        return true;
    }
    sync->abandoned = true;
    return false;
}

bool WaylandConnection::WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    for (;;) {
        if (done()) {
            return true;
        }
        if (Clock::now() >= deadline || !Pump(deadline)) {
            return done();
        }
    }
}

bool WaylandConnection::AttachToEventLoop() {
    if (notifier_) {
        return true;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!Connected() || QCoreApplication::instance() == nullptr || dispatcher == nullptr) {
        return false;
    }
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        if (!Serve()) {
            notifier_->setEnabled(false);
        }
    });
    // What a wait has read but not handled, and requests not yet sent, are taken care of before
    // the loop sleeps: neither would show on the socket.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(), [this] {
        if (Connected()) {
            wl_display_dispatch_pending(display_);
            wl_display_flush(display_);
        }
    });
    return true;
}

} // namespace skrivo::platform::wayland
