/*
 * Computes crop rectangles in frame pixels. rectForDrag clamps both points to the frame, grows the
 * shorter side to keep a fixed ratio, and then shrinks the rectangle to the room left on the
 * drag's side. largestRect centres the largest rectangle of a ratio in the frame.
 */
#include "CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace CropGeometry {

QRect rectForDrag(const QPoint &anchor, const QPoint &current, const QSize &frame, double ratio)
{
    const QRect bounds(QPoint(0, 0), frame);
    const QPoint a(std::clamp(anchor.x(), 0, frame.width()), std::clamp(anchor.y(), 0, frame.height()));
    const QPoint c(std::clamp(current.x(), 0, frame.width()), std::clamp(current.y(), 0, frame.height()));
    const int dirX = c.x() >= a.x() ? 1 : -1;
    const int dirY = c.y() >= a.y() ? 1 : -1;
    int w = std::abs(c.x() - a.x());
    int h = std::abs(c.y() - a.y());
    if (ratio > 0) {
        // Room from the anchor towards the drag, so the kept ratio stays inside.
        const int roomX = dirX > 0 ? frame.width() - a.x() : a.x();
        const int roomY = dirY > 0 ? frame.height() - a.y() : a.y();
        // The larger extent wins. With ratio 2, a drag of w 30 and h 40 becomes w 80 and h 40;
        // with only 50 pixels of room towards the drag, it ends as w 50 and h 25.
        if (w < h * ratio)
            w = int(std::lround(h * ratio));
        h = int(std::lround(w / ratio));
        if (w > roomX) {
            w = roomX;
            h = int(std::lround(w / ratio));
        }
        if (h > roomY) {
            h = roomY;
            w = int(std::lround(h * ratio));
        }
    }
    const int x = dirX > 0 ? a.x() : a.x() - w;
    const int y = dirY > 0 ? a.y() : a.y() - h;
    return QRect(x, y, w, h).intersected(bounds);
}

QRect largestRect(const QSize &frame, double ratio)
{
    if (ratio <= 0 || frame.isEmpty())
        return QRect(QPoint(0, 0), frame);
    int w = frame.width();
    int h = int(std::lround(w / ratio));
    if (h > frame.height()) {
        h = frame.height();
        w = std::min(frame.width(), int(std::lround(h * ratio)));
    }
    // The max(1, …) keeps very thin ratios from giving a zero-sized rectangle.
    return QRect((frame.width() - w) / 2, (frame.height() - h) / 2, std::max(1, w), std::max(1, h));
}

} // namespace CropGeometry
