#include "wayland/PlasmaWindows.h"

#include "plasma-window-management-client-protocol.h"
#include "platform/Timeouts.h"
#include "wayland/Timeouts.h"
#include "wayland/WaylandLog.h"

#include <algorithm>
#include <wayland-client.h>

namespace skrivo::platform::wayland {

namespace {

constexpr std::uint32_t Active = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
constexpr std::uint32_t Minimized = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
constexpr std::uint32_t KeepAbove = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_KEEP_ABOVE;

// KWin sends some events of versions above the one bound (virtual desktops entered, say): every
// event has a handler.
void NoShowDesktop(void*, org_kde_plasma_window_management*, std::uint32_t) {}
void NoStacking(void*, org_kde_plasma_window_management*, wl_array*) {}
void NoStackingUuid(void*, org_kde_plasma_window_management*, const char*) {}
void NoWindowUuid(void*, org_kde_plasma_window_management*, std::uint32_t, const char*) {}
void NoText(void*, org_kde_plasma_window*, const char*) {}
void NoNumber(void*, org_kde_plasma_window*, std::int32_t) {}
void NoGeometry(void*, org_kde_plasma_window*, std::int32_t, std::int32_t, std::uint32_t,
                std::uint32_t) {}
void NoEvent(void*, org_kde_plasma_window*) {}
void NoMenu(void*, org_kde_plasma_window*, const char*, const char*) {}

// A title as KWin shows it: blanks at either end dropped and every run of blanks inside made one
// space (" Skrivo v1.01" is listed as "Skrivo v1.01").
std::string Simplified(std::string_view title) {
    std::string simple;
    bool blank = false;
    for (const char c : title) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            blank = true;
            continue;
        }
        if (blank && !simple.empty()) {
            simple += ' ';
        }
        blank = false;
        simple += c;
    }
    return simple;
}

} // namespace

PlasmaWindows::PlasmaWindows(WaylandConnection& connection) : connection_(connection) {
    if (connection_.PlasmaWindows() == nullptr) {
        return;
    }
    static const org_kde_plasma_window_management_listener listener = {
        &NoShowDesktop, &PlasmaWindows::OnWindow, &NoStacking, &NoStackingUuid, &NoWindowUuid};
    org_kde_plasma_window_management_add_listener(connection_.PlasmaWindows(), &listener, this);
    // The windows open now are announced at once, and each window's state on a second trip.
    connection_.Roundtrip(Clock::now() + timeouts::wayland::RoundtripWait);
    connection_.Roundtrip(Clock::now() + timeouts::wayland::RoundtripWait);
}

PlasmaWindows::~PlasmaWindows() {
    for (auto& [handle, window] : windows_) {
        org_kde_plasma_window_destroy(handle);
    }
}

void PlasmaWindows::OnWindow(void* data, org_kde_plasma_window_management* manager,
                             std::uint32_t id) {
    auto* self = static_cast<PlasmaWindows*>(data);
    static const org_kde_plasma_window_listener listener = {&PlasmaWindows::OnTitle,
                                                            &NoText,
                                                            &PlasmaWindows::OnState,
                                                            &NoNumber,
                                                            &NoText,
                                                            &PlasmaWindows::OnUnmapped,
                                                            &PlasmaWindows::OnInitialState,
                                                            &PlasmaWindows::OnParent,
                                                            &NoGeometry,
                                                            &NoEvent,
                                                            &PlasmaWindows::OnPid,
                                                            &NoText,
                                                            &NoText,
                                                            &NoMenu,
                                                            &NoText,
                                                            &NoText,
                                                            &NoText};
    org_kde_plasma_window* handle = org_kde_plasma_window_management_get_window(manager, id);
    Window& window = self->windows_[handle];
    window.id = self->nextId_++;
    org_kde_plasma_window_add_listener(handle, &listener, self);
}

void PlasmaWindows::OnTitle(void* data, org_kde_plasma_window* handle, const char* title) {
    static_cast<PlasmaWindows*>(data)->windows_[handle].title = title;
}

void PlasmaWindows::OnState(void* data, org_kde_plasma_window* handle, std::uint32_t flags) {
    Window& window = static_cast<PlasmaWindows*>(data)->windows_[handle];
    if ((flags & Active) != 0 && (window.state & Active) == 0 && window.known) {
        qCDebug(windowsLog) << "window" << window.id << window.title.c_str() << "is active";
    }
    window.state = flags;
}

void PlasmaWindows::OnInitialState(void* data, org_kde_plasma_window* handle) {
    Window& window = static_cast<PlasmaWindows*>(data)->windows_[handle];
    window.known = true;
    qCDebug(windowsLog) << "window" << window.id << window.title.c_str() << "of process"
                        << window.pid << "is there";
}

void PlasmaWindows::OnParent(void* data, org_kde_plasma_window* handle,
                             org_kde_plasma_window* parent) {
    static_cast<PlasmaWindows*>(data)->windows_[handle].parent = parent;
}

void PlasmaWindows::OnPid(void* data, org_kde_plasma_window* handle, std::uint32_t pid) {
    static_cast<PlasmaWindows*>(data)->windows_[handle].pid = pid;
}

void PlasmaWindows::OnUnmapped(void* data, org_kde_plasma_window* handle) {
    auto* self = static_cast<PlasmaWindows*>(data);
    qCDebug(windowsLog) << "window" << self->windows_[handle].id << "closed";
    for (auto& [other, window] : self->windows_) {
        if (window.parent == handle) {
            window.parent = nullptr;
        }
    }
    self->windows_.erase(handle);
    org_kde_plasma_window_destroy(handle);
}

PlasmaWindows::Window* PlasmaWindows::Find(WindowId window) {
    if (window == 0) {
        return nullptr;
    }
    for (auto& [handle, known] : windows_) {
        if (known.id == window) {
            return &known;
        }
    }
    return nullptr;
}

org_kde_plasma_window* PlasmaWindows::HandleOf(WindowId window) {
    for (const auto& [handle, known] : windows_) {
        if (known.id == window && window != 0) {
            return handle;
        }
    }
    return nullptr;
}

Result PlasmaWindows::Usable(WindowId window) {
    if (!connection_.Serve() || connection_.PlasmaWindows() == nullptr) {
        return Result::Fail(FailureKind::NoConnection);
    }
    if (window == 0) {
        return Result::Fail(FailureKind::NoWindow);
    }
    if (Find(window) == nullptr) {
        return Result::Fail(FailureKind::WindowGone);
    }
    return Result::Ok();
}

Result PlasmaWindows::SetState(WindowId window, std::uint32_t flags, std::uint32_t wanted,
                               std::chrono::milliseconds limit, FailureKind failure) {
    if (Result usable = Usable(window); !usable) {
        return usable;
    }
    auto reached = [&] {
        const Window* now = Find(window);
        return now == nullptr || (now->state & flags) == wanted;
    };
    const auto started = Clock::now();
    const auto deadline = started + limit;
    while (!reached() && Clock::now() < deadline) {
        org_kde_plasma_window* handle = HandleOf(window);
        if (handle == nullptr) {
            break;
        }
        org_kde_plasma_window_set_state(handle, flags, wanted);
        const auto retry = std::min(deadline, Clock::now() + timeouts::ActivationRetry);
        if (connection_.WaitUntil(retry, reached)) {
            break;
        }
        if (!connection_.Connected()) {
            return Result::Fail(FailureKind::NoConnection);
        }
    }
    const Window* now = Find(window);
    if (now == nullptr) {
        return Result::Fail(FailureKind::WindowGone);
    }
    if ((now->state & flags) != wanted) {
        qCDebug(windowsLog) << "window" << window << "did not take state" << wanted << "of" << flags
                            << "within" << limit.count() << "ms";
        return Result::Fail(failure, {}, true);
    }
    qCDebug(windowsLog) << "window" << window << "took state" << wanted << "of" << flags << "after"
                        << std::chrono::duration<double, std::milli>(Clock::now() - started).count()
                        << "ms";
    return Result::Ok();
}

Result PlasmaWindows::Activate(WindowId window, bool restore) {
    static_cast<void>(restore);
    // A minimized window is restored as it is activated, whether asked for or not: it cannot
    // take keys otherwise.
    return SetState(window, Active | Minimized, Active, timeouts::ActivationWait,
                    FailureKind::NotActivated);
}

WindowId PlasmaWindows::Foreground() {
    connection_.Serve();
    for (const auto& [handle, window] : windows_) {
        if ((window.state & Active) != 0) {
            return window.id;
        }
    }
    return 0;
}

Result PlasmaWindows::BringToFront(WindowId window) {
    return Activate(window, false);
}

Result PlasmaWindows::ShowAndActivate(WindowId window) {
    return Activate(window, true);
}

Result PlasmaWindows::SetTopmost(WindowId window) {
    return SetState(window, KeepAbove, KeepAbove, timeouts::ActivationWait,
                    FailureKind::NotStacked);
}

Result PlasmaWindows::ClearTopmost(WindowId window) {
    return SetState(window, KeepAbove, 0, timeouts::ActivationWait, FailureKind::NotStacked);
}

bool PlasmaWindows::IsTopmost(WindowId window) {
    connection_.Serve();
    const Window* known = Find(window);
    return known != nullptr && (known->state & KeepAbove) != 0;
}

bool PlasmaWindows::HasKeyboard(WindowId window) {
    connection_.Serve();
    // The keyboard follows the active window; a dialog of the target counts as the target's.
    for (const auto& [handle, known] : windows_) {
        if ((known.state & Active) == 0) {
            continue;
        }
        org_kde_plasma_window* at = handle;
        for (int depth = 0; at != nullptr && depth < 16; ++depth) {
            auto found = windows_.find(at);
            if (found == windows_.end()) {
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

WindowId PlasmaWindows::FindByTitle(std::string_view title) {
    connection_.Serve();
    // The oldest window of that title, as the compositor announced them.
    const std::string wanted = Simplified(title);
    WindowId found = 0;
    for (const auto& [handle, known] : windows_) {
        if (Simplified(known.title) == wanted && (found == 0 || known.id < found)) {
            found = known.id;
        }
    }
    return found;
}

WindowId PlasmaWindows::OwnWindow(std::uint64_t nativeId, std::string_view title) {
    if (nativeId == 0 || title.empty()) {
        return 0;
    }
    connection_.Serve();
    // The newest window of that title: ours was shown last, and each showing is a new window.
    const std::string wanted = Simplified(title);
    WindowId found = 0;
    for (const auto& [handle, known] : windows_) {
        if (Simplified(known.title) == wanted && known.id > found) {
            found = known.id;
        }
    }
    return found;
}

bool PlasmaWindows::IsOpen(WindowId window) {
    connection_.Serve();
    return Find(window) != nullptr;
}

bool PlasmaWindows::SameProgram(WindowId a, WindowId b) {
    connection_.Serve();
    if (a == 0 || b == 0) {
        return false;
    }
    if (a == b) {
        return true;
    }
    const Window* first = Find(a);
    const Window* second = Find(b);
    return first != nullptr && second != nullptr && first->pid != 0 && first->pid == second->pid;
}

Windows::Handled PlasmaWindows::AwaitInputHandled(WindowId window, std::chrono::milliseconds) {
    return IsOpen(window) ? Handled::CannotTell : Handled::Gone;
}

} // namespace skrivo::platform::wayland
