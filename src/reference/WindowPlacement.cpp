/*
 * Tests a stored placement against the screens' available rectangles, which
 * availableScreenGeometries reads from the running application. The first screen that holds both
 * the centre and the top edge, and is no smaller than the placement, accepts it unchanged.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

std::optional<QRect> usableStoredPlacement(const int stored[4], const QList<QRect>& screens) {
    const qint64 left = stored[0], top = stored[1], width = stored[2], height = stored[3];
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Example: 100, 50, 800, 600 has its centre at 500, 350; on a 1920 by 1040 screen at the
    // origin, that rectangle is returned.
    const qint64 centreX = left + width / 2, centreY = top + height / 2;
    for (const QRect& s : screens) {
        if (s.isEmpty())
            continue;
        const qint64 sLeft = s.x(), sTop = s.y(), sWidth = s.width(), sHeight = s.height();
        const bool centreOn =
            centreX >= sLeft && centreX < sLeft + sWidth && centreY >= sTop && centreY < sTop + sHeight;
        // The caption strip must be reachable, or the window cannot be moved back by hand.
        const bool topOn = top >= sTop && top < sTop + sHeight;
        if (centreOn && topOn && width <= sWidth && height <= sHeight)
            return QRect(int(left), int(top), int(width), int(height));
    }
    return std::nullopt;
}

QList<QRect> availableScreenGeometries() {
    QList<QRect> list;
    for (const QScreen* s : QGuiApplication::screens())
        list << s->availableGeometry();
    return list;
}
