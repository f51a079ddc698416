#pragma once

// What the capture and paste windows remember from one opening to the next, and where they open.

#include <QPoint>
#include <QSize>
#include <cstdint>

class QWidget;

namespace skrivo {

struct RunWindowPlaces {
    // Where the capture or paste window was last closed, in twips; both windows share it. Until
    // one has been closed (Placed false), they open at the bottom right of the screen.
    std::int32_t ControlLeft = 0;
    std::int32_t ControlTop = 0;
    bool Placed = false;
    // The record count last typed into the capture window; 0 (never closed yet) shows as 1.
    std::int32_t RecordsToCopy = 0;
};

// Where a run window with a client area of `clientSize` opens: where the last one was left, moved
// back onto the screen if it would reach past it; the first one at the bottom right of the
// screen's free area, away from the menus and toolbars that most programs have at their top left.
QPoint RunWindowPosition(const RunWindowPlaces& places, QSize clientSize);

// Remembers where `window` is now.
void RememberRunWindowPlace(RunWindowPlaces& places, const QWidget& window);

} // namespace skrivo
