#include "wayland/WaylandPlatform.h"

#include "linux/LinuxSystem.h"
#include "wayland/WaylandClipboard.h"
#include "wayland/WaylandConnection.h"
#include "wayland/WaylandKeyboard.h"
#include "wayland/WaylandLog.h"
#include "wayland/WaylandWindows.h"

#include <cstdlib>

namespace skrivo::platform::wayland {

namespace {

// No ping reaches another program; windows are listed, found and activated; neither an owner nor
// a reader of the clipboard is named; nothing keeps a window above the others.
Capabilities WaylandCapabilities() {
    Capabilities capabilities;
    capabilities.inputHandled = false;
    capabilities.windowList = true;
    capabilities.clipboardWindows = false;
    capabilities.keepAbove = false;
    return capabilities;
}

class Desktop final : public Backend {
public:
    Desktop()
        : keyboard_(connection_), windows_(connection_), clipboard_(connection_),
          platform_{keyboard_, windows_, clipboard_, system_, WaylandCapabilities(), "wayland"} {
        // Every yield takes in what the compositor sent, and so serves the clipboard.
        system_.SetYieldHook([this] { connection_.Serve(); });
    }
    // Members are destroyed in reverse order: the connection, declared first, goes last.
    WaylandConnection& Connection() { return connection_; }
    bool KeyboardReady() const { return keyboard_.Ready(); }
    Platform& Get() override { return platform_; }
    void AttachToEventLoop() override { (void)connection_.AttachToEventLoop(); }

private:
    WaylandConnection connection_;
    WaylandKeyboard keyboard_;
    WaylandWindows windows_;
    WaylandClipboard clipboard_;
    LinuxSystem system_;
    Platform platform_;
};

} // namespace

std::unique_ptr<Backend> OpenWaylandDesktop(std::string& error) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') {
        error = "There is no Wayland compositor to work with: WAYLAND_DISPLAY is not set.";
        return nullptr;
    }
    // The connection is tried alone first, so that a compositor without the protocols gets no
    // keyboard or data device created on it.
    {
        WaylandConnection probe;
        if (!probe.Connected()) {
            error = "There is no Wayland compositor to work with: WAYLAND_DISPLAY names \"" +
                    std::string(name) + "\", which cannot be reached.";
            return nullptr;
        }
        const std::vector<std::string> missing = probe.Missing();
        if (!missing.empty()) {
            std::string names;
            for (const std::string& interface : missing) {
                names += (names.empty() ? "" : ", ") + interface;
            }
            error = "The Wayland compositor does not offer what Skrivo needs to drive other "
                    "programs: " +
                    names + ".";
            return nullptr;
        }
    }
    auto desktop = std::make_unique<Desktop>();
    if (!desktop->Connection().Connected() || !desktop->KeyboardReady()) {
        error = "The Wayland compositor refused Skrivo's virtual keyboard or its keyboard layout "
                "could not be compiled.";
        return nullptr;
    }
    qCDebug(connectionLog) << "connected to" << name;
    return desktop;
}

} // namespace skrivo::platform::wayland
