#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

/*
 * Where a picture shows in a view, at which zoom. "Fit" shows the whole
 * picture, but never larger than 100 % (one picture pixel per device
 * pixel), so a small picture stays sharp. Zooming keeps the point under the
 * pointer (or the view's centre) where it is; panning moves the picture
 * within the view, never further than its edges. A picture smaller than the
 * view on one side is centred on that side.
 */
class ImageViewport {
public:
    static constexpr double MaximumScale = 32.0; // picture pixels blown up at most this much
    static constexpr double Step = 1.25;         // one zoom step

    void setPictureSize(const QSize &size);
    void setViewSize(const QSizeF &size);
    // Device pixels per view pixel (the screen's scale).
    void setDevicePixelRatio(double ratio);

    // View pixels per picture pixel now.
    double scale() const;
    // The scale of "fit": the whole picture, at most 100 %.
    double fitScale() const;
    // 100 %: one picture pixel per device pixel.
    double actualScale() const { return 1.0 / m_ratio; }
    bool isFit() const { return m_scale <= 0; }
    // Zoomed in so far that the picture is larger than the view on some side.
    bool canPan() const;

    // Where the picture shows in the view.
    QRectF displayRect() const;
    QPointF toPicture(const QPointF &viewPoint) const;

    void fit();
    // Zooms to `scale` (clamped), keeping `anchor` (a view point) in place.
    void zoomTo(double scale, const QPointF &anchor);
    void zoomBy(double factor, const QPointF &anchor) { zoomTo(scale() * factor, anchor); }
    void zoomBy(double factor) { zoomBy(factor, QPointF(m_view.width() / 2, m_view.height() / 2)); }
    // Moves the picture by `delta` view pixels.
    void panBy(const QPointF &delta);

private:
    void clampCentre();

    QSize m_picture;
    QSizeF m_view;
    double m_ratio = 1.0;
    double m_scale = 0; // 0: fit
    QPointF m_centre;   // the picture point at the view's centre
};
