#pragma once

// What the capture and paste windows remember from one opening to the next while the program
// runs. The program starts every main window with the places at the top left.

#include <cstdint>

namespace skrivo {

struct RunWindowPlaces {
    // Where the capture or paste window was last closed, in twips; both windows share it.
    std::int32_t ControlLeft = 0;
    std::int32_t ControlTop = 0;
    // The record count last typed into the capture window; 0 (never closed yet) shows as 1.
    std::int32_t RecordsToCopy = 0;
};

} // namespace skrivo
