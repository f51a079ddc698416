#pragma once

// Window geometry is designed in twips (1440 per inch); these convert it to the screen's pixels,
// and say how much larger than its design a layout must be drawn to hold the captions of a font.

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <algorithm>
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

// A control's place in a window's design: left, top, width, height in twips, relative to the client
// area or to the named container.
struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

inline QRect ToPixels(const TwipsRect& r) {
    return PxRect(r.left, r.top, r.width, r.height);
}

// Twips of a layout drawn `scale` times its design size, in pixels.
inline int Px(int twips, double scale) {
    return static_cast<int>(std::lround(twips * scale / TwipsPerPixel()));
}
inline QRect PxRect(int left, int top, int width, int height, double scale) {
    return QRect(Px(left, scale), Px(top, scale), Px(width, scale), Px(height, scale));
}
inline QRect ToPixels(const TwipsRect& r, double scale) {
    return PxRect(r.left, r.top, r.width, r.height, scale);
}

// The font the layouts were drawn for, an 8-point sans serif: 13 pixels a line and 312 for the
// 52 letters below at 96 dots per inch.
inline constexpr double DesignLineTwips = 195;
inline constexpr double DesignAlphabetTwips = 4680;
inline constexpr const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// How much taller or wider than the design's font `font` runs; at least 1. A layout drawn this
// many times its design size holds the font's captions as the design held its own.
inline double FontScale(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double tall = metrics.height() * TwipsPerPixel() / DesignLineTwips;
    const double wide = metrics.horizontalAdvance(QString::fromLatin1(Alphabet)) * TwipsPerPixel() /
                        DesignAlphabetTwips;
    return std::max({1.0, tall, wide});
}

} // namespace skrivo
