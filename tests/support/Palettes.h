#pragma once

// The desktop themes the windows meet: a dark one, as a GTK dark theme hands it to Qt, and the
// light one Qt's own style draws with.

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <cmath>

namespace skrivo::testing {

inline QPalette DarkPalette() {
    QPalette palette;
    const QColor window(53, 53, 53);
    const QColor light(238, 238, 236);
    const QColor dimmed(128, 128, 128);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, light);
    palette.setColor(QPalette::Base, QColor(36, 36, 36));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, light);
    palette.setColor(QPalette::Button, QColor(60, 60, 60));
    palette.setColor(QPalette::ButtonText, light);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, light);
    palette.setColor(QPalette::Highlight, QColor(53, 132, 228));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(120, 174, 237));
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Text, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
    return palette;
}

inline QPalette LightPalette() {
    return QApplication::style()->standardPalette();
}

// The contrast ratio of two colours as WCAG 2 defines it: 1 for the same, 21 for black on white.
inline double ContrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& colour) {
        auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace skrivo::testing
