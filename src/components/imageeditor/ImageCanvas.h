#pragma once

#include "ImageViewport.h"

#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QWidget>

#include <functional>

// The editor's picture area: shows the edited proxy at the viewport's zoom
// (fitted, never beyond 100 %, until the user zooms) and turns presses into
// frame coordinates for the tool in use (a crop rectangle, a line being
// drawn, a place for text). Zoom: Ctrl+wheel and pinch (a touch screen's or
// a touchpad's); pan: a drag without a tool, a middle-button drag, or the
// wheel, while zoomed. Without a picture it shows a message instead.
class ImageCanvas : public QWidget {
    Q_OBJECT
public:
    enum class Mode {
        None,
        Crop,
        Draw,
        Text
    };

    explicit ImageCanvas(QWidget *parent = nullptr);

    // The rendered proxy and the size of the frame it shows (full pixels).
    void setImage(const QImage &proxy, const QSize &frameSize);
    // A line in place of the picture ("Loading...", why it cannot be shown);
    // empty to show the picture again.
    void setMessage(const QString &text);
    QString message() const { return m_message; }
    QSize frameSize() const { return m_frameSize; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);

    // Crop: the rectangle in frame pixels and the ratio a drag keeps (0: free).
    QRect cropRect() const { return m_crop; }
    void setCropRect(const QRect &rect);
    void setCropRatio(double ratio) { m_ratio = ratio; }

    // Drawing: the pen in screen pixels.
    void setPen(const QColor &color, double screenWidth);
    // Frame pixels per screen pixel now.
    double frameScale() const;
    ImageViewport &viewport() { return m_viewport; }
    const ImageViewport &viewport() const { return m_viewport; }
    void zoomIn() { zoomBy(ImageViewport::Step); }
    void zoomOut() { zoomBy(1 / ImageViewport::Step); }
    void zoomToFit();
    void zoomToActualSize();
    // Where the frame shows inside the widget.
    QRectF displayRect() const;
    QPointF toFrame(const QPointF &widgetPoint) const;

    std::function<void(const QPolygonF &frameLine, const QColor &color, double frameWidth)> strokeFinished;
    std::function<void(const QPointF &framePoint)> textRequested;

    // Drops a line or crop drag in progress.
    void cancelInteraction();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void zoomBy(double factor, const QPointF &anchor);
    void zoomBy(double factor);

    ImageViewport m_viewport;
    QString m_message;
    bool m_panning = false;
    QPointF m_panFrom;
    QImage m_proxy;
    QSize m_frameSize;
    Mode m_mode = Mode::None;
    QRect m_crop;
    double m_ratio = 0;
    QPoint m_anchor;
    bool m_dragging = false;
    QPolygonF m_line; // frame pixels
    QColor m_penColor;
    double m_penWidth = 6; // screen pixels
};
