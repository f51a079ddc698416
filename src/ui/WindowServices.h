#pragma once

// What every window that reaches past itself needs: the desktop it drives (other windows, the
// keyboard, the clipboard, the alert sound) and the boxes through which it tells and asks the
// user. The program owns both; tests put a simulated desktop and scripted boxes in their place.

#include "exchange/Desktop.h"

namespace skrivo {

class Dialogs;

struct WindowServices {
    exchange::Desktop& platform;
    Dialogs& dialogs;
};

} // namespace skrivo
