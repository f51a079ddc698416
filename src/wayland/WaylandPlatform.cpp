#include "wayland/WaylandPlatform.h"

#include "linux/LinuxSystem.h"
#include "wayland/FakeInputKeyboard.h"
#include "wayland/PlasmaWindows.h"
#include "wayland/WaylandClipboard.h"
#include "wayland/WaylandConnection.h"
#include "wayland/WaylandKeyboard.h"
#include "wayland/WaylandLog.h"
#include "wayland/WaylandWindows.h"

#include <cstdlib>

namespace skrivo::platform::wayland {

namespace {

// No ping reaches another program; windows are listed, found and activated; neither an owner nor
// a reader of the clipboard is named. Only KWin's window management keeps a window above the
// others.
Capabilities WaylandCapabilities(bool plasmaWindows) {
    Capabilities capabilities;
    capabilities.inputHandled = false;
    capabilities.windowList = true;
    capabilities.clipboardWindows = false;
    capabilities.keepAbove = plasmaWindows;
    return capabilities;
}

// Per operation, what the compositor offers: wlroots' protocols where they are, KWin's otherwise.
class Desktop final : public Backend {
public:
    Desktop()
        : plasma_(connection_.Toplevels() == nullptr && connection_.PlasmaWindows() != nullptr),
          keyboard_(MakeKeyboard()), windows_(MakeWindows()),
          clipboard_(connection_), platform_{*keyboard_,
                                             *windows_,
                                             clipboard_,
                                             system_,
                                             WaylandCapabilities(plasma_),
                                             "wayland"} {
        // Every yield takes in what the compositor sent, and so serves the clipboard.
        system_.SetYieldHook([this] { connection_.Serve(); });
        qCDebug(connectionLog) << "keys through"
                               << (virtualKeyboard_ ? "a virtual keyboard" : "fake input")
                               << "- windows through"
                               << (plasma_ ? "Plasma window management" : "foreign-toplevel");
    }
    // Members are destroyed in reverse order: the connection, declared first, goes last.
    WaylandConnection& Connection() { return connection_; }
    bool KeyboardReady() const { return keyboardReady_; }
    Platform& Get() override { return platform_; }
    void AttachToEventLoop() override { (void)connection_.AttachToEventLoop(); }

private:
    std::unique_ptr<Keyboard> MakeKeyboard() {
        virtualKeyboard_ = connection_.KeyboardManager() != nullptr;
        if (virtualKeyboard_) {
            auto keyboard = std::make_unique<WaylandKeyboard>(connection_);
            keyboardReady_ = keyboard->Ready();
            return keyboard;
        }
        auto keyboard = std::make_unique<FakeInputKeyboard>(connection_);
        keyboardReady_ = keyboard->Ready();
        return keyboard;
    }
    std::unique_ptr<Windows> MakeWindows() {
        if (plasma_) {
            return std::make_unique<PlasmaWindows>(connection_);
        }
        return std::make_unique<WaylandWindows>(connection_);
    }

    WaylandConnection connection_;
    bool plasma_ = false;
    bool virtualKeyboard_ = false;
    bool keyboardReady_ = false;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<Windows> windows_;
    WaylandClipboard clipboard_;
    LinuxSystem system_;
    Platform platform_;
};

} // namespace

std::string MissingProtocolsText(const std::vector<std::string>& missing, bool kwin) {
    std::string names;
    for (const std::string& interface : missing) {
        names += (names.empty() ? "" : ", ") + interface;
    }
    std::string text = "The Wayland compositor does not offer what Skrivo needs to drive other "
                       "programs: " +
                       names + ".";
    if (kwin) {
        text += " KWin offers its keys and windows only to a program whose desktop entry lists "
                "them: Skrivo's package installs one; a Skrivo started from elsewhere needs its "
                "own, in ~/.local/share/applications, whose Exec line names the program's full "
                "path, with X-KDE-Wayland-Interfaces=" +
                std::string(KWinInterfaces) + ".";
    }
    return text;
}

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
            error = MissingProtocolsText(missing, probe.OffersKdeInterfaces());
            return nullptr;
        }
    }
    auto desktop = std::make_unique<Desktop>();
    if (!desktop->Connection().Connected() || !desktop->KeyboardReady()) {
        error = "The Wayland compositor refused Skrivo's keyboard, or gave no keyboard layout that "
                "could be compiled.";
        return nullptr;
    }
    qCDebug(connectionLog) << "connected to" << name;
    return desktop;
}

} // namespace skrivo::platform::wayland
