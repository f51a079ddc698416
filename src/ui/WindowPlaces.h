#pragma once

// Where the program's windows were left, kept from one start to the next in a small settings file
// in the data folder, and the check that a remembered place still lies on a screen.

#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

namespace skrivo {

// The settings file's name in DataDir.
inline constexpr const char* PlacesFileName = "Places.ini";

// Top-left corners of the windows' frames, in pixels; none until the window has been shown and
// hidden once.
struct SavedPlaces {
    std::optional<QPoint> mainWindow;
    std::optional<QPoint> runWindows;
};

// What the file at `path` holds. A missing, unreadable or linked file, or a value that is not a
// sane number, gives no place for that window.
SavedPlaces LoadPlaces(const QString& path);
// Writes `places` to `path`; a linked file is left alone, and a failure only costs the places.
void SavePlaces(const QString& path, const SavedPlaces& places);

// The outer size of a window with a client area of `clientSize`: its frame once the window
// manager has put one around it, else the client with room for a usual frame.
QSize OuterSize(QSize clientSize, std::optional<QSize> frameSize = std::nullopt);

// `topLeft` moved just as far as needed for a window of `outerSize` there to lie within the free
// area of the screen it is on (the primary screen when it is on none).
QPoint KeepOnScreen(QPoint topLeft, QSize outerSize);

} // namespace skrivo
