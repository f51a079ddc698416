#include "ui/WindowPlaces.h"

#include "ui/Twips.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <algorithm>
#include <cstdlib>

namespace skrivo {

namespace {

// Room for a window manager's frame before it is known, in twips: borders on both sides, and a
// title bar with its border above the client area.
constexpr int FrameAllowanceWidth = 240;
constexpr int FrameAllowanceHeight = 600;
// A place further out than any screen in use is a damaged file, not a place.
constexpr int FarthestPlace = 1000000;
// The file holds four numbers. A much larger one is not what Skrivo wrote, and QSettings would
// read all of it at start and again to rewrite it at the end.
constexpr qint64 LargestPlacesBytes = 64 * 1024;

const QString MainLeft = QStringLiteral("MainWindow/Left");
const QString MainTop = QStringLiteral("MainWindow/Top");
const QString RunLeft = QStringLiteral("RunWindows/Left");
const QString RunTop = QStringLiteral("RunWindows/Top");

std::optional<QPoint> ReadPoint(const QSettings& settings, const QString& leftKey,
                                const QString& topKey) {
    bool leftOk = false;
    bool topOk = false;
    const int left = settings.value(leftKey).toString().toInt(&leftOk);
    const int top = settings.value(topKey).toString().toInt(&topOk);
    if (!leftOk || !topOk || std::abs(left) > FarthestPlace || std::abs(top) > FarthestPlace) {
        return std::nullopt;
    }
    return QPoint(left, top);
}

void WritePoint(QSettings& settings, const QString& leftKey, const QString& topKey,
                const std::optional<QPoint>& point) {
    if (point) {
        settings.setValue(leftKey, point->x());
        settings.setValue(topKey, point->y());
    }
}

} // namespace

SavedPlaces LoadPlaces(const QString& path) {
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile() || file.size() > LargestPlacesBytes) {
        return {};
    }
    const QSettings settings(path, QSettings::IniFormat);
    return {ReadPoint(settings, MainLeft, MainTop), ReadPoint(settings, RunLeft, RunTop)};
}

void SavePlaces(const QString& path, const SavedPlaces& places) {
    // A link could carry the write out of the data folder; a FIFO would block the read that
    // QSettings makes first.
    const QFileInfo file(path);
    if (file.isSymLink() || (file.exists() && !file.isFile())) {
        return;
    }
    // A file too large to be ours was not read at start and is not read now: the places are
    // written afresh in its stead.
    if (file.size() > LargestPlacesBytes) {
        (void)QFile::remove(path);
    }
    QSettings settings(path, QSettings::IniFormat);
    WritePoint(settings, MainLeft, MainTop, places.mainWindow);
    WritePoint(settings, RunLeft, RunTop, places.runWindows);
    settings.sync();
}

QSize OuterSize(QSize clientSize, std::optional<QSize> frameSize) {
    if (frameSize && frameSize->width() > clientSize.width() &&
        frameSize->height() > clientSize.height()) {
        return *frameSize;
    }
    return clientSize + QSize(Px(FrameAllowanceWidth), Px(FrameAllowanceHeight));
}

QPoint KeepOnScreen(QPoint topLeft, QSize outerSize) {
    const QScreen* screen = QGuiApplication::screenAt(topLeft + QPoint(outerSize.width() / 2, 0));
    if (!screen) {
        screen = QGuiApplication::screenAt(topLeft);
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return topLeft;
    }
    const QRect area = screen->availableGeometry();
    // A window larger than the area keeps its top left corner, and so its title bar, in sight.
    const int left =
        std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - outerSize.width()));
    const int top =
        std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - outerSize.height()));
    return {left, top};
}

} // namespace skrivo
