#include "wayland/WaylandWindows.h"

#include "platform/Timeouts.h"
#include "wayland/Timeouts.h"
#include "wayland/WaylandLog.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <wayland-client.h>

namespace skrivo::platform::wayland {

WaylandWindows::WaylandWindows(WaylandConnection& connection) : connection_(connection) {
    if (connection_.Toplevels() == nullptr) {
        return;
    }
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {
        &WaylandWindows::OnToplevel, &WaylandWindows::OnManagerFinished};
    zwlr_foreign_toplevel_manager_v1_add_listener(connection_.Toplevels(), &listener, this);
    // The windows open now are announced at once.
    connection_.Roundtrip(Clock::now() + timeouts::wayland::RoundtripWait);
}

WaylandWindows::~WaylandWindows() {
    for (auto& [handle, toplevel] : toplevels_) {
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
}

void WaylandWindows::OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandWindows*>(data);
    static const zwlr_foreign_toplevel_handle_v1_listener listener = {
        &WaylandWindows::OnTitle,       &WaylandWindows::OnAppId, &WaylandWindows::OnOutputEnter,
        &WaylandWindows::OnOutputLeave, &WaylandWindows::OnState, &WaylandWindows::OnDone,
        &WaylandWindows::OnClosed,      &WaylandWindows::OnParent};
    Toplevel& toplevel = self->toplevels_[handle];
    toplevel.id = self->nextId_++;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, self);
}

void WaylandWindows::OnManagerFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    static_cast<WaylandWindows*>(data)->finished_ = true;
    qCWarning(windowsLog) << "the compositor stopped telling about windows";
}

void WaylandWindows::OnTitle(void* data, zwlr_foreign_toplevel_handle_v1* handle,
                             const char* title) {
    auto* self = static_cast<WaylandWindows*>(data);
    self->toplevels_[handle].pendingTitle = title;
}

void WaylandWindows::OnAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle,
                             const char* appId) {
    auto* self = static_cast<WaylandWindows*>(data);
    self->toplevels_[handle].pendingAppId = appId;
}

void WaylandWindows::OnState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* state) {
    auto* self = static_cast<WaylandWindows*>(data);
    Toplevel& toplevel = self->toplevels_[handle];
    toplevel.pendingActivated = false;
    toplevel.pendingMinimized = false;
    const auto* states = static_cast<const std::uint32_t*>(state->data);
    for (std::size_t i = 0; i < state->size / sizeof(std::uint32_t); ++i) {
        if (states[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) {
            toplevel.pendingActivated = true;
        } else if (states[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) {
            toplevel.pendingMinimized = true;
        }
    }
}

void WaylandWindows::OnParent(void* data, zwlr_foreign_toplevel_handle_v1* handle,
                              zwlr_foreign_toplevel_handle_v1* parent) {
    auto* self = static_cast<WaylandWindows*>(data);
    self->toplevels_[handle].pendingParent = parent;
}

void WaylandWindows::OnDone(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandWindows*>(data);
    Toplevel& toplevel = self->toplevels_[handle];
    const bool activatedNow = toplevel.pendingActivated && !toplevel.activated;
    toplevel.title = toplevel.pendingTitle;
    toplevel.appId = toplevel.pendingAppId;
    toplevel.activated = toplevel.pendingActivated;
    toplevel.minimized = toplevel.pendingMinimized;
    toplevel.parent = toplevel.pendingParent;
    if (activatedNow) {
        qCDebug(windowsLog) << "window" << toplevel.id << toplevel.title.c_str() << "("
                            << toplevel.appId.c_str() << ") is active";
    }
}

void WaylandWindows::OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandWindows*>(data);
    qCDebug(windowsLog) << "window" << self->toplevels_[handle].id << "closed";
    // A child's parent that closes is no longer anyone's parent.
    for (auto& [other, toplevel] : self->toplevels_) {
        if (toplevel.parent == handle) {
            toplevel.parent = nullptr;
        }
        if (toplevel.pendingParent == handle) {
            toplevel.pendingParent = nullptr;
        }
    }
    self->toplevels_.erase(handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

WaylandWindows::Toplevel* WaylandWindows::Find(WindowId window) {
    if (window == 0) {
        return nullptr;
    }
    for (auto& [handle, toplevel] : toplevels_) {
        if (toplevel.id == window) {
            return &toplevel;
        }
    }
    return nullptr;
}

Result WaylandWindows::Usable(WindowId window, Toplevel*& toplevel) {
    if (!connection_.Serve() || connection_.Toplevels() == nullptr) {
        return Result::Fail(FailureKind::NoConnection);
    }
    if (window == 0) {
        return Result::Fail(FailureKind::NoWindow);
    }
    toplevel = Find(window);
    if (toplevel == nullptr) {
        return Result::Fail(FailureKind::WindowGone);
    }
    return Result::Ok();
}

WindowId WaylandWindows::Foreground() {
    connection_.Serve();
    for (const auto& [handle, toplevel] : toplevels_) {
        if (toplevel.activated) {
            return toplevel.id;
        }
    }
    return 0;
}

Result WaylandWindows::Activate(WindowId window, bool restore) {
    Toplevel* toplevel = nullptr;
    if (Result usable = Usable(window, toplevel); !usable) {
        return usable;
    }
    if (toplevel->activated && !toplevel->minimized) {
        return Result::Ok();
    }
    const auto started = Clock::now();
    const auto deadline = started + timeouts::ActivationWait;
    auto handleOf = [this, window]() -> zwlr_foreign_toplevel_handle_v1* {
        for (const auto& [handle, toplevel] : toplevels_) {
            if (toplevel.id == window) {
                return handle;
            }
        }
        return nullptr;
    };
    auto active = [&] {
        const Toplevel* now = Find(window);
        return now == nullptr || (now->activated && !now->minimized);
    };
    while (Clock::now() < deadline) {
        zwlr_foreign_toplevel_handle_v1* handle = handleOf();
        const Toplevel* now = Find(window);
        if (handle == nullptr || now == nullptr) {
            break;
        }
        if (restore || now->minimized) {
            zwlr_foreign_toplevel_handle_v1_unset_minimized(handle);
        }
        zwlr_foreign_toplevel_handle_v1_activate(handle, connection_.Seat());
        const auto retry = std::min(deadline, Clock::now() + timeouts::ActivationRetry);
        if (connection_.WaitUntil(retry, active)) {
            break;
        }
        if (!connection_.Connected()) {
            return Result::Fail(FailureKind::NoConnection);
        }
    }
    toplevel = Find(window);
    if (toplevel == nullptr) {
        return Result::Fail(FailureKind::WindowGone);
    }
    if (!toplevel->activated) {
        qCDebug(windowsLog) << "window" << window << "was not activated within"
                            << timeouts::ActivationWait.count() << "ms";
        return Result::Fail(FailureKind::NotActivated, {}, true);
    }
    qCDebug(windowsLog) << "window" << window << "activated after"
                        << std::chrono::duration<double, std::milli>(Clock::now() - started).count()
                        << "ms";
    return Result::Ok();
}

Result WaylandWindows::BringToFront(WindowId window) {
    return Activate(window, false);
}

Result WaylandWindows::ShowAndActivate(WindowId window) {
    return Activate(window, true);
}

Result WaylandWindows::SetTopmost(WindowId window) {
    Toplevel* toplevel = nullptr;
    return Usable(window, toplevel);
}

Result WaylandWindows::ClearTopmost(WindowId window) {
    Toplevel* toplevel = nullptr;
    return Usable(window, toplevel);
}

bool WaylandWindows::IsTopmost(WindowId) {
    // There is no such band to be in.
    return true;
}

bool WaylandWindows::HasKeyboard(WindowId window) {
    connection_.Serve();
    // The keyboard follows the activated window; a dialog of the target counts as the target's
    // when the compositor names its parent.
    for (const auto& [handle, toplevel] : toplevels_) {
        if (!toplevel.activated) {
            continue;
        }
        zwlr_foreign_toplevel_handle_v1* at = handle;
        for (int depth = 0; at != nullptr && depth < 16; ++depth) {
            auto found = toplevels_.find(at);
            if (found == toplevels_.end()) {
                break;
            }
            if (found->second.id == window) {
                return window != 0;
            }
            at = found->second.parent;
        }
    }
    return false;
}

WindowId WaylandWindows::FindByTitle(std::string_view title) {
    connection_.Serve();
    // The oldest window of that title, as the compositor announced them.
    WindowId found = 0;
    for (const auto& [handle, toplevel] : toplevels_) {
        if (toplevel.title == title && (found == 0 || toplevel.id < found)) {
            found = toplevel.id;
        }
    }
    return found;
}

WindowId WaylandWindows::OwnWindow(std::uint64_t nativeId, std::string_view title) {
    if (nativeId == 0 || title.empty()) {
        return 0;
    }
    connection_.Serve();
    // The newest window of that title: ours was shown last, and each showing is a new window.
    WindowId found = 0;
    for (const auto& [handle, toplevel] : toplevels_) {
        if (toplevel.title == title && toplevel.id > found) {
            found = toplevel.id;
        }
    }
    return found;
}

bool WaylandWindows::IsOpen(WindowId window) {
    connection_.Serve();
    return Find(window) != nullptr;
}

bool WaylandWindows::SameProgram(WindowId a, WindowId b) {
    // An app id is a name a program chooses, and two copies of one program share it: only one
    // and the same window is surely one program.
    return a != 0 && a == b;
}

Windows::Handled WaylandWindows::AwaitInputHandled(WindowId window, std::chrono::milliseconds) {
    return IsOpen(window) ? Handled::CannotTell : Handled::Gone;
}

std::string WaylandWindows::AppId(WindowId window) {
    connection_.Serve();
    const Toplevel* toplevel = Find(window);
    return toplevel != nullptr ? toplevel->appId : std::string();
}

} // namespace skrivo::platform::wayland
