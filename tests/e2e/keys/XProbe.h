#pragma once

// Direct looks at the X server for the key tests: the keyboard's pressed keys, windows of our own
// that are never mapped, a window's size and map state. Kept apart from the Qt test code, whose
// headers clash with Xlib's macros.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

namespace skrivo::e2e::keys {

class XProbe {
public:
    XProbe();
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool Connected() const { return display_ != nullptr; }

    bool AnyKeyDown();
    // `keysym` by its X name: "Shift_L", "Control_L", "Alt_L".
    bool KeyDown(const char* keysym);

    // Swaps what the keys carrying `first` and `second` (X keysym names) type, as a change of
    // keyboard layout would; a second call swaps them back.
    bool SwapKeys(const char* first, const char* second);

    // Every keysym of every keycode, as the core protocol lists them: equal before and after a
    // call when the call left the keyboard map alone.
    std::vector<unsigned long> Keymap();
    // Locks the keyboard's group (0 is the first layout of `setxkbmap -layout a,b`).
    bool LockGroup(int group);
    // The effective group; -1 when it cannot be read.
    int Group();

    enum class Naming { NetWmName, WmNameLatin1 };
    // An unmapped top-level window titled `utf8Title`; 0 when the title cannot be given that way.
    std::uint64_t CreateUnmappedWindow(const std::string& utf8Title, Naming naming);
    void DestroyWindow(std::uint64_t window);

    // A top-level window titled `utf8Title` that another connection moves, without a pause, from
    // the root into a frame window and back, as a window manager does when a program maps or
    // unmaps it; until StopMoving(). 0 when it cannot be made.
    std::uint64_t StartMoving(const std::string& utf8Title);
    void StopMoving();

    struct State {
        int width = 0;
        int height = 0;
        bool viewable = false;
    };
    std::optional<State> WindowState(std::uint64_t window);

private:
    _XDisplay* display_ = nullptr;
    std::thread mover_;
    std::atomic<bool> moving_{false};
};

} // namespace skrivo::e2e::keys
