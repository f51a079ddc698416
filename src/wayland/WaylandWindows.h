#pragma once

// Top-level windows over foreign-toplevel management (zwlr_foreign_toplevel_management_v1): the
// list with titles, app ids and states, the activated one, and activation. A window is named by
// an id of ours given to its handle when the compositor announces it; ids are never reused.
// wlroots has no keep-above: the run windows float as dialogs instead, so the always-on-top calls
// succeed without doing anything.

#include "platform/Platform.h"
#include "wayland/WaylandConnection.h"

#include <cstdint>
#include <map>
#include <string>

struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct wl_output;
struct wl_array;

namespace skrivo::platform::wayland {

class WaylandWindows final : public Windows {
public:
    explicit WaylandWindows(WaylandConnection& connection);
    ~WaylandWindows() override;
    WaylandWindows(const WaylandWindows&) = delete;
    WaylandWindows& operator=(const WaylandWindows&) = delete;

    WindowId Foreground() override;
    Result BringToFront(WindowId window) override;
    Result SetTopmost(WindowId window) override;
    Result ClearTopmost(WindowId window) override;
    bool IsTopmost(WindowId window) override;
    bool HasKeyboard(WindowId window) override;
    WindowId FindByTitle(std::string_view title) override;
    // A Qt window's id under Qt's own Wayland connection names no window here: our windows are
    // found by their title instead.
    WindowId OwnWindow(std::uint64_t nativeId, std::string_view title) override;
    Result ShowAndActivate(WindowId window) override;
    bool IsOpen(WindowId window) override;
    bool SameProgram(WindowId a, WindowId b) override;
    // Wayland has no way to ask a program whether it has handled what was sent to it.
    Handled AwaitInputHandled(WindowId window, std::chrono::milliseconds timeout) override;

    // The app id of an open window; empty when unknown.
    std::string AppId(WindowId window);

private:
    using Clock = WaylandConnection::Clock;
    struct Toplevel {
        WindowId id = 0;
        std::string title, appId;
        bool activated = false, minimized = false;
        zwlr_foreign_toplevel_handle_v1* parent = nullptr;
        // What the events since the last `done` said, applied at the next one.
        std::string pendingTitle, pendingAppId;
        bool pendingActivated = false, pendingMinimized = false;
        zwlr_foreign_toplevel_handle_v1* pendingParent = nullptr;
    };

    Toplevel* Find(WindowId window);
    // Fails without a connection, for window 0, or for a window that has closed.
    Result Usable(WindowId window, Toplevel*& toplevel);
    // Asks for `window` to be activated until it is, bounded by the activation wait.
    Result Activate(WindowId window, bool restore);

    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                           zwlr_foreign_toplevel_handle_v1* handle);
    static void OnManagerFinished(void* data, zwlr_foreign_toplevel_manager_v1*);
    static void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title);
    static void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId);
    static void OnOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void OnOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void OnState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* state);
    static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    static void OnParent(void* data, zwlr_foreign_toplevel_handle_v1* handle,
                         zwlr_foreign_toplevel_handle_v1* parent);

    WaylandConnection& connection_;
    std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
    WindowId nextId_ = 1;
    bool finished_ = false;
};

} // namespace skrivo::platform::wayland
