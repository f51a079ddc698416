#pragma once

// Window geometry is designed in twips (1440 per inch); these convert it to the screen's pixels.

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <cmath>

namespace skrivo {

inline constexpr double TwipsPerInch = 1440.0;

// Twips per pixel of the primary screen: 15 at 96 dots per inch.
inline double TwipsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return TwipsPerInch / (dpi > 0 ? dpi : 96.0);
}

inline int Px(int twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixel()));
}

inline int ToTwips(int pixels) {
    return static_cast<int>(std::lround(pixels * TwipsPerPixel()));
}

// A rectangle given as left, top, width, height in twips.
inline QRect PxRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

} // namespace skrivo
