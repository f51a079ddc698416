#pragma once

// A captioned, sizable window that is never shown. It exists only to learn how tall the window
// system makes a window that has nothing but its title bar and borders.

#include <QWidget>
#include <cstdint>

namespace skrivo {

class CaptionForm : public QWidget {
public:
    CaptionForm();
};

// The outer height, in twips, of a captioned, sizable window shrunk to no client area.
std::int32_t MeasureCaptionHeight();

} // namespace skrivo
