#pragma once

// One connection to the Wayland compositor, shared by keys, windows and the clipboard: the globals
// they bind, and the one event queue that every wait dispatches. Dispatching serves the clipboard
// too (a `send` event is answered in its handler), so every wait of the backend keeps a program
// that pastes from us served.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_data_control_manager_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct org_kde_kwin_fake_input;
struct org_kde_plasma_window_management;
class QSocketNotifier;

namespace skrivo::platform::wayland {

class WaylandConnection {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to the compositor WAYLAND_DISPLAY names and binds the globals. Connected() tells
    // whether it could; Missing() which protocols the compositor lacks.
    WaylandConnection();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // False without a compositor, or once the connection broke (a protocol error included).
    bool Connected() const;
    // What the backend needs and the compositor does not offer us, one entry per need: an
    // interface name, or two alternatives joined by " or " (keys: a virtual keyboard or KWin's
    // fake input; windows: foreign-toplevel or Plasma window management).
    std::vector<std::string> Missing() const;
    // Whether the compositor is KWin (it offers Plasma's shell), which offers fake input and window
    // management only to programs its desktop entries name.
    bool OffersKdeInterfaces() const { return kdeSeen_; }

    wl_display* Display() const { return display_; }
    wl_seat* Seat() const { return seat_; }
    zwp_virtual_keyboard_manager_v1* KeyboardManager() const { return keyboardManager_; }
    zwlr_data_control_manager_v1* DataControl() const { return dataControl_; }
    zwlr_foreign_toplevel_manager_v1* Toplevels() const { return toplevels_; }
    std::uint32_t ToplevelsVersion() const { return toplevelsVersion_; }
    org_kde_kwin_fake_input* FakeInput() const { return fakeInput_; }
    org_kde_plasma_window_management* PlasmaWindows() const { return plasmaWindows_; }

    // One pass: sends what is queued, waits until the compositor sends something, `extraFd` (when
    // not -1) becomes readable, or `deadline` passes, then handles what came. False once the
    // connection is broken.
    bool Pump(Clock::time_point deadline, int extraFd = -1);
    // Handles what has arrived, without waiting.
    bool Serve() { return Pump(Clock::now()); }
    // Waits until the compositor has handled every request sent before, and we every event it
    // sent before its answer; false on time-out or a broken connection.
    bool Roundtrip(Clock::time_point deadline);
    // Dispatches until `done()` holds (true) or `deadline` passes (false).
    bool WaitUntil(Clock::time_point deadline, const std::function<bool()>& done);

    // From now on the Qt event loop of the calling thread dispatches the connection. False without
    // a QCoreApplication or a connection; a second call changes nothing.
    bool AttachToEventLoop();

private:
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    // Logs the compositor's error once, when the connection has broken.
    void NoteBroken() const;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
    zwlr_data_control_manager_v1* dataControl_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevels_ = nullptr;
    std::uint32_t toplevelsVersion_ = 0;
    org_kde_kwin_fake_input* fakeInput_ = nullptr;
    org_kde_plasma_window_management* plasmaWindows_ = nullptr;
    bool kdeSeen_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    mutable bool brokenLogged_ = false;
};

} // namespace skrivo::platform::wayland
