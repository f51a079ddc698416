#pragma once

// Top-level windows over KWin's Plasma window management (org_kde_plasma_window_management): the
// list with titles, states and process ids, activation and keep-above through set_state. A window
// is named by an id of ours given to it when the compositor announces it; ids are never reused.

#include "platform/Platform.h"
#include "wayland/WaylandConnection.h"

#include <cstdint>
#include <map>
#include <string>

struct org_kde_plasma_window;
struct org_kde_plasma_window_management;

namespace skrivo::platform::wayland {

class PlasmaWindows final : public Windows {
public:
    explicit PlasmaWindows(WaylandConnection& connection);
    ~PlasmaWindows() override;
    PlasmaWindows(const PlasmaWindows&) = delete;
    PlasmaWindows& operator=(const PlasmaWindows&) = delete;

    WindowId Foreground() override;
    Result BringToFront(WindowId window) override;
    Result SetTopmost(WindowId window) override;
    Result ClearTopmost(WindowId window) override;
    bool IsTopmost(WindowId window) override;
    bool HasKeyboard(WindowId window) override;
    // Titles are compared as KWin shows them, blanks at the ends dropped and runs of them made one.
    WindowId FindByTitle(std::string_view title) override;
    // A Qt window's id under Qt's own Wayland connection names no window here: our windows are
    // found by their title instead.
    WindowId OwnWindow(std::uint64_t nativeId, std::string_view title) override;
    Result ShowAndActivate(WindowId window) override;
    bool IsOpen(WindowId window) override;
    // Windows of one process are one program's.
    bool SameProgram(WindowId a, WindowId b) override;
    // Wayland has no way to ask a program whether it has handled what was sent to it.
    Handled AwaitInputHandled(WindowId window, std::chrono::milliseconds timeout) override;

private:
    using Clock = WaylandConnection::Clock;
    struct Window {
        WindowId id = 0;
        std::string title;
        std::uint32_t state = 0;
        std::uint32_t pid = 0;
        org_kde_plasma_window* parent = nullptr;
        // The compositor has sent everything it knows of the window.
        bool known = false;
    };

    Window* Find(WindowId window);
    org_kde_plasma_window* HandleOf(WindowId window);
    // Fails without a connection, for window 0, or for a window that has closed.
    Result Usable(WindowId window);
    // Asks for the `flags` of `window`'s state to become `wanted` until they are, within `limit`.
    // WindowGone when it closes meanwhile; false when the state did not come.
    Result SetState(WindowId window, std::uint32_t flags, std::uint32_t wanted,
                    std::chrono::milliseconds limit, FailureKind failure);
    Result Activate(WindowId window, bool restore);

    static void OnWindow(void* data, org_kde_plasma_window_management*, std::uint32_t id);
    static void OnTitle(void* data, org_kde_plasma_window* handle, const char* title);
    static void OnState(void* data, org_kde_plasma_window* handle, std::uint32_t flags);
    static void OnUnmapped(void* data, org_kde_plasma_window* handle);
    static void OnInitialState(void* data, org_kde_plasma_window* handle);
    static void OnParent(void* data, org_kde_plasma_window* handle, org_kde_plasma_window* parent);
    static void OnPid(void* data, org_kde_plasma_window* handle, std::uint32_t pid);

    WaylandConnection& connection_;
    std::map<org_kde_plasma_window*, Window> windows_;
    WindowId nextId_ = 1;
};

} // namespace skrivo::platform::wayland
