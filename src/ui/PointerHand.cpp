#include "ui/PointerHand.h"

#include <QPainter>
#include <QPainterPath>

namespace skrivo {

namespace {

// The picture is drawn on a 32 × 32 design grid and scaled to the size asked for.
constexpr qreal DesignSize = 32.0;

} // namespace

QPixmap LeftPointingHand(int sizePixels) {
    const qreal dpr = 2.0; // drawn finer than needed so that the scaled outline stays smooth
    QPixmap picture(QSize(sizePixels, sizePixels) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(sizePixels / DesignSize, sizePixels / DesignSize);
    painter.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);

    // Cuff at the wrist, on the right.
    painter.setBrush(QColor(70, 70, 160));
    painter.drawRoundedRect(QRectF(26.0, 10.5, 4.5, 14.0), 1.0, 1.0);
    painter.setBrush(Qt::white);

    // Back of the hand with the folded fingers underneath.
    QPainterPath palm;
    palm.moveTo(26.5, 11.0);
    palm.lineTo(18.0, 11.0);
    palm.quadTo(14.5, 11.0, 14.5, 14.0);
    palm.lineTo(14.5, 23.0);
    palm.quadTo(14.5, 25.5, 17.5, 25.5);
    palm.lineTo(23.0, 25.5);
    palm.quadTo(26.5, 25.5, 26.5, 22.0);
    palm.closeSubpath();
    painter.drawPath(palm);

    // The index finger, pointing left.
    painter.drawRoundedRect(QRectF(2.0, 11.0, 16.5, 4.5), 2.2, 2.2);

    // Knuckles of the three folded fingers.
    for (const qreal y : {15.5, 18.8, 22.1}) {
        painter.drawRoundedRect(QRectF(12.5, y, 7.0, 3.3), 1.6, 1.6);
    }

    // Thumb lying along the top.
    QPainterPath thumb;
    thumb.moveTo(25.0, 11.0);
    thumb.quadTo(22.0, 6.5, 18.0, 7.5);
    thumb.quadTo(16.5, 8.5, 18.5, 11.0);
    painter.drawPath(thumb);
    return picture;
}

} // namespace skrivo
