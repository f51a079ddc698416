#pragma once

// What the capture and paste windows are opened with, besides the records they work on: the
// services, the main window they hide and hand back to (its target is where the run types), the
// places they share, and the active task file the run reads its task lines from.

#include "ui/RunWindowPlaces.h"
#include "ui/WindowServices.h"

#include <string>

namespace skrivo {

class MainWindow;

struct RunWindowContext {
    WindowServices services;
    MainWindow& mainWindow;
    RunWindowPlaces& places;
    std::string taskPath;
};

} // namespace skrivo
