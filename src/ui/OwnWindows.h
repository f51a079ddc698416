#pragma once

// The desktop's ids of the program's own windows. Where the toolkit's window id is the desktop's
// (X11), these are that id; where it is not (Qt under Wayland), the desktop finds the window by
// its title, and a window just shown is there only once the compositor has shown it.

#include "exchange/Desktop.h"

class QWidget;

namespace skrivo {

// The shown top-level `window`, as made so far (no native window is made for it); 0 when there
// is none.
WindowId OwnWindowId(platform::Windows& windows, const QWidget& window);

// The same for a window just shown: its native window made now, and a bounded wait, handling
// window events, until the desktop shows it. 0 when it did not come within OwnWindowShownWait.
WindowId ShownOwnWindowId(exchange::Desktop& platform, QWidget& window);

} // namespace skrivo
