#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The crop rectangle a drag describes, in frame pixels. A ratio of 0 is free;
// any other ratio (width / height) is kept exactly as far as whole pixels
// allow, and the rectangle never leaves the frame.
namespace CropGeometry {

QRect rectForDrag(const QPoint &anchor, const QPoint &current, const QSize &frame, double ratio);
// The largest rectangle of the ratio, centred in the frame (the whole frame when free).
QRect largestRect(const QSize &frame, double ratio);

} // namespace CropGeometry
