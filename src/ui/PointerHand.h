#pragma once

// The main window's `Pointer` picture: a hand pointing left, at the given size in pixels.

#include <QPixmap>

namespace skrivo {

QPixmap LeftPointingHand(int sizePixels);

} // namespace skrivo
