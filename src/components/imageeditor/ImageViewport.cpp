/*
 * Places a picture inside a view at some zoom and pan position. Fit mode is stored as m_scale = 0,
 * so scale() recomputes fitScale() on each call and follows view and picture resizes. Otherwise
 * m_scale holds the zoom and m_centre holds the picture point under the view's centre. zoomTo,
 * panBy and setViewSize all end in clampCentre(), which keeps that centre valid for the current
 * sizes. displayRect() and toPicture() derive positions from this state on demand and cache
 * nothing.
 */
#include "ImageViewport.h"

#include <algorithm>
#include <cmath>

void ImageViewport::setPictureSize(const QSize &size)
{
    // Setting the same size again keeps the current zoom and pan instead of falling back to fit.
    if (size == m_picture)
        return;
    m_picture = size;
    fit();
}

void ImageViewport::setViewSize(const QSizeF &size)
{
    m_view = size;
    clampCentre();
}

// A non-positive ratio falls back to 1, which keeps actualScale() = 1 / m_ratio finite and the
// device-pixel rounding in displayRect() meaningful.
void ImageViewport::setDevicePixelRatio(double ratio) { m_ratio = ratio > 0 ? ratio : 1.0; }

double ImageViewport::fitScale() const
{
    if (m_picture.isEmpty() || m_view.isEmpty())
        return actualScale();
    // The smaller axis ratio wins. A 2000x1000 picture in an 800x600 view gives min(0.4, 0.6) =
    // 0.4.
    const double fits = std::min(m_view.width() / m_picture.width(), m_view.height() / m_picture.height());
    // The 100 % cap keeps small pictures from being blown up. A 100x100 picture in an 800x600 view
    // at ratio 2 gets min(6, 0.5) = 0.5.
    return std::min(fits, actualScale());
}

double ImageViewport::scale() const { return isFit() ? fitScale() : m_scale; }

bool ImageViewport::canPan() const
{
    const double s = scale();
    // The half-pixel slack stops rounding errors from making a picture at fit scale count as
    // pannable.
    return m_picture.width() * s > m_view.width() + 0.5 || m_picture.height() * s > m_view.height() + 0.5;
}

QRectF ImageViewport::displayRect() const
{
    if (m_picture.isEmpty())
        return {};
    const double s = scale();
    const QSizeF shown(m_picture.width() * s, m_picture.height() * s);
    // When zoomed, m_centre lands on the view's centre. With an 800-wide view, centre x = 500 and
    // s = 2, left = 400 - 1000 = -600.
    QPointF topLeft = isFit() ? QPointF((m_view.width() - shown.width()) / 2, (m_view.height() - shown.height()) / 2)
                              : QPointF(m_view.width() / 2 - m_centre.x() * s, m_view.height() / 2 - m_centre.y() * s);
    // Whole device pixels, so that 100 % maps each picture pixel onto one.
    topLeft = QPointF(std::round(topLeft.x() * m_ratio) / m_ratio, std::round(topLeft.y() * m_ratio) / m_ratio);
    return QRectF(topLeft, shown);
}

QPointF ImageViewport::toPicture(const QPointF &viewPoint) const
{
    const QRectF shown = displayRect();
    const double s = scale();
    // Undoes displayRect() exactly, including its device-pixel rounding of the top-left, so a view
    // point maps to the picture pixel actually drawn there.
    return s > 0 ? (viewPoint - shown.topLeft()) / s : QPointF();
}

void ImageViewport::fit()
{
    m_scale = 0;
    // Resets the centre to the picture's middle, which is what fit shows.
    m_centre = QPointF(m_picture.width() / 2.0, m_picture.height() / 2.0);
}

void ImageViewport::zoomTo(double scale, const QPointF &anchor)
{
    if (m_picture.isEmpty())
        return;
    const double lowest = fitScale();
    // The upper bound is in view pixels. At ratio 2 it is 16, which is still 32 device pixels per
    // picture pixel.
    const double target = std::clamp(scale, lowest, std::max(lowest, MaximumScale / m_ratio));
    // This must be read before m_scale changes, because toPicture() uses the current scale.
    const QPointF under = toPicture(anchor);
    // The tolerance treats a result equal to the fit scale within rounding as fit, so zooming out
    // lands back in fit mode.
    if (target <= lowest + 1e-9) {
        fit();
        return;
    }
    m_scale = target;
    // The picture point that was under the anchor stays under it.
    const QPointF fromCentre = anchor - QPointF(m_view.width() / 2, m_view.height() / 2);
    // Example: view 800x600, anchor (600, 300) over picture point (250, 150), target 2. fromCentre
    // is (200, 0) and the centre becomes (150, 150).
    m_centre = under - fromCentre / target;
    clampCentre();
}

void ImageViewport::panBy(const QPointF &delta)
{
    if (isFit())
        return;
    // The view-pixel delta becomes picture pixels by dividing by the scale. It is subtracted
    // because dragging right shows picture content further left at the centre.
    m_centre -= delta / m_scale;
    clampCentre();
}

void ImageViewport::clampCentre()
{
    if (isFit()) {
        m_centre = QPointF(m_picture.width() / 2.0, m_picture.height() / 2.0);
        return;
    }
    // On each side: centred when the picture is narrower than the view,
    // else its edges stay at or beyond the view's.
    const auto clampAxis = [](double centre, double picture, double view, double s) {
        // This is half the view measured in picture pixels at scale s.
        const double half = view / 2 / s;
        if (picture * s <= view)
            return picture / 2;
        // Example: picture 1000 wide, view 400, s = 1. half = 200, so the centre is held within
        // [200, 800] and the picture edges never come inside the view.
        return std::clamp(centre, half, picture - half);
    };
    m_centre = QPointF(clampAxis(m_centre.x(), m_picture.width(), m_view.width(), m_scale),
                       clampAxis(m_centre.y(), m_picture.height(), m_view.height(), m_scale));
}
