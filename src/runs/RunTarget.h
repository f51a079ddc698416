#pragma once

// The window the runs type into: the last window in the foreground that was not one of the
// program's own. The main window looks at the foreground on a timer and hands each look here.

#include "platform/Platform.h"

#include <span>

namespace skrivo {

class RunTarget {
public:
    // One look at the foreground window (0: none) while `own` are the program's windows. A
    // foreign window becomes the target; the program's own, or none, leave it as it was, so that
    // clicking the Start or Paste button does not lose the cell the user clicked before.
    void Observe(WindowId foreground, std::span<const WindowId> own);

    // 0 until a foreign window has been seen.
    WindowId Window() const { return window_; }
    // A new main window carries on from the old one's target.
    void Set(WindowId window) { window_ = window; }

private:
    WindowId window_ = 0;
};

} // namespace skrivo
