#include "ui/RunWindowPlaces.h"

#include "ui/Twips.h"
#include "ui/WindowPlaces.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace skrivo {

namespace {

// The first run window's distance from the right and bottom edges of the free area, in twips.
constexpr int EdgeGap = 360;

} // namespace

QPoint RunWindowPosition(const RunWindowPlaces& places, QSize clientSize) {
    const QSize outer = OuterSize(clientSize);
    if (places.Placed) {
        return KeepOnScreen(QPoint(Px(places.ControlLeft), Px(places.ControlTop)), outer);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return {};
    }
    const QRect area = screen->availableGeometry();
    return KeepOnScreen(QPoint(area.right() + 1 - Px(EdgeGap) - outer.width(),
                               area.bottom() + 1 - Px(EdgeGap) - outer.height()),
                        outer);
}

void RememberRunWindowPlace(RunWindowPlaces& places, const QWidget& window) {
    places.ControlLeft = ToTwips(window.x());
    places.ControlTop = ToTwips(window.y());
    places.Placed = true;
}

} // namespace skrivo
