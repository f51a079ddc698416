#pragma once

// A mouse of the test's own on the Wayland compositor that WAYLAND_DISPLAY names, made through the
// wlroots virtual pointer protocol: it moves to and clicks at positions of the compositor's
// screen, as a user's mouse would. A headless compositor has no input device, so its seat tells
// every program that there is no pointer and clicks through the compositor's own commands never
// reach them; with this pointer the seat has one, and the programs take its clicks as a user's.

#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_output;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace skrivo::e2e {

class VirtualPointer {
public:
    enum class Button { Left, Right };

    // Connects, makes the pointer, and gives the programs already running the time to take up
    // the seat's new pointer. Ready() tells whether it could; Error() why not.
    VirtualPointer();
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool Ready() const { return pointer_ != nullptr && error_.isEmpty(); }
    QString Error() const { return error_; }
    // The compositor's screen: the outputs together, in the coordinates its window tree uses.
    QRect Screen() const { return screen_; }

    // Moves to `at` (screen pixels). False when the compositor could not be told.
    bool MoveTo(QPoint at);
    // Moves to `at` and presses and releases `button` there: one click. False as for MoveTo.
    bool Click(QPoint at, Button button = Button::Left);

private:
    static void Global(void* data, wl_registry* registry, unsigned name, const char* interface,
                       unsigned version);
    static void GlobalRemove(void*, wl_registry*, unsigned) {}
    bool Motion(QPoint at);
    bool Flush();
    unsigned Now() const;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    struct Output;
    std::vector<std::unique_ptr<Output>> outputs_;
    QRect screen_;
    QString error_;
};

} // namespace skrivo::e2e
