/*
 * Shows a scaled proxy of a frame and turns pointer input into crop rectangles, pen strokes and
 * text positions, all in frame coordinates. An ImageViewport holds zoom and pan, and every mapping
 * between widget and frame goes through it; frameScale converts widget lengths to frame lengths.
 * Crop drags update m_crop directly. Strokes collect in m_line and, on release, go to the
 * strokeFinished callback; a click in Text mode goes to textRequested. Pinch, touchpad zoom,
 * Ctrl+wheel, plain wheel and middle or left-button drags zoom and pan the view.
 */
#include "ImageCanvas.h"

#include "CropGeometry.h"
#include "platform/ui/Theme.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QWheelEvent>

#include <cmath>

using platform::Theme;

ImageCanvas::ImageCanvas(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    grabGesture(Qt::PinchGesture);
    m_penColor = Theme::current().color(Theme::Color::Tint);
}

void ImageCanvas::setImage(const QImage &proxy, const QSize &frameSize)
{
    m_proxy = proxy;
    // The crop and the viewport's picture size reset only when the frame size changes; a new proxy
    // of the same size keeps the crop and the zoom.
    if (frameSize != m_frameSize) {
        m_frameSize = frameSize;
        m_crop = QRect(QPoint(0, 0), frameSize);
        m_viewport.setPictureSize(frameSize);
    }
    update();
}

void ImageCanvas::setMessage(const QString &text)
{
    m_message = text;
    update();
}

void ImageCanvas::setMode(Mode mode)
{
    cancelInteraction();
    m_mode = mode;
    // Entering crop mode starts from the largest rectangle of the current ratio and drops any
    // earlier crop.
    if (mode == Mode::Crop)
        m_crop = CropGeometry::largestRect(m_frameSize, m_ratio);
    update();
}

void ImageCanvas::setCropRect(const QRect &rect)
{
    // Clipped to the frame, so a rectangle lying wholly outside it becomes empty.
    m_crop = rect.intersected(QRect(QPoint(0, 0), m_frameSize));
    update();
}

void ImageCanvas::setPen(const QColor &color, double screenWidth)
{
    m_penColor = color;
    // The width is in screen pixels; it is converted to frame pixels only when a stroke finishes.
    m_penWidth = screenWidth;
}

QRectF ImageCanvas::displayRect() const
{
    if (m_frameSize.isEmpty())
        return {};
    return m_viewport.displayRect();
}

double ImageCanvas::frameScale() const
{
    const double scale = m_viewport.scale();
    // A zero scale falls back to 1, so no division by zero happens.
    return scale > 0 ? 1.0 / scale : 1.0;
}

QPointF ImageCanvas::toFrame(const QPointF &widgetPoint) const { return m_viewport.toPicture(widgetPoint); }

void ImageCanvas::zoomBy(double factor, const QPointF &anchor)
{
    m_viewport.zoomBy(factor, anchor);
    update();
}

void ImageCanvas::zoomBy(double factor)
{
    m_viewport.zoomBy(factor);
    update();
}

void ImageCanvas::zoomToFit()
{
    m_viewport.fit();
    update();
}

void ImageCanvas::zoomToActualSize()
{
    // Zooms to the actual-size scale, keeping the widget's centre fixed.
    m_viewport.zoomTo(m_viewport.actualScale(), QPointF(width() / 2.0, height() / 2.0));
    update();
}

void ImageCanvas::cancelInteraction()
{
    m_dragging = false;
    m_panning = false;
    m_line.clear();
    update();
}

void ImageCanvas::resizeEvent(QResizeEvent *event)
{
    // Keeps the viewport's view size and device pixel ratio in step with the widget.
    m_viewport.setViewSize(QSizeF(size()));
    m_viewport.setDevicePixelRatio(devicePixelRatioF());
    QWidget::resizeEvent(event);
}

bool ImageCanvas::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Gesture: // a touch screen's pinch
        if (auto *pinch = static_cast<QPinchGesture *>(static_cast<QGestureEvent *>(event)->gesture(Qt::PinchGesture))) {
            // The pinch scale factor is applied as a zoom factor around the pinch centre, mapped
            // from global to widget coordinates.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            event->accept();
            return true;
        }
        break;
    case QEvent::NativeGesture: { // a touchpad's
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The touchpad's value is a change, so 1 + value makes it a factor: a value of 0.1
            // zooms by 1.1.
            zoomBy(1.0 + gesture->value(), gesture->position());
            event->accept();
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::event(event);
}

void ImageCanvas::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One standard wheel notch is 120 units, so Step is raised to the notch count: two notches
        // up zoom by Step squared, one down by 1 / Step.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0)
            zoomBy(std::pow(ImageViewport::Step, notches), event->position());
        event->accept();
        return;
    }
    if (m_viewport.canPan()) {
        // Touchpads report pixelDelta; a plain mouse wheel reports only angleDelta, which is
        // halved, so one notch of 120 pans by 60 pixels.
        const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 2 : QPointF(event->pixelDelta());
        m_viewport.panBy(delta);
        update();
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void ImageCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Theme &theme = Theme::current();
    painter.fillRect(rect(), theme.color(Theme::Color::SecondaryBackground));
    if (!m_message.isEmpty()) {
        painter.setPen(theme.color(Theme::Color::SecondaryText));
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    const QRectF shown = displayRect();
    if (m_proxy.isNull() || shown.isEmpty())
        return;
    // Smoothed when the proxy is shrunk; blown-up pixels stay square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, shown.width() * devicePixelRatioF() < m_proxy.width());
    painter.drawImage(shown, m_proxy);
    const double toScreen = 1.0 / frameScale();
    // Maps frame coordinates to the widget: scale by widget pixels per frame pixel, then shift to
    // the shown rectangle's corner.
    const QTransform frameToWidget = QTransform::fromScale(toScreen, toScreen) *
                                     QTransform::fromTranslate(shown.left(), shown.top());
    if (m_mode == Mode::Crop) {
        const QRectF crop = frameToWidget.mapRect(QRectF(m_crop));
        // The two rectangles in one path fill by the odd-even rule, so the crop area stays
        // undimmed.
        QPainterPath outside;
        outside.addRect(shown);
        outside.addRect(crop);
        painter.fillPath(outside, theme.color(Theme::Color::Dimming));
        painter.setPen(QPen(theme.color(Theme::Color::OnTint), 2));
        painter.drawRect(crop);
    }
    if (!m_line.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_penColor, m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The stroke is stored in frame coordinates and mapped on every paint, so it follows zoom
        // and pan.
        painter.drawPolyline(frameToWidget.map(m_line));
    }
}

void ImageCanvas::mousePressEvent(QMouseEvent *event)
{
    // No input is taken while a message covers the canvas or when no frame is set.
    if (m_frameSize.isEmpty() || !m_message.isEmpty())
        return;
    // The middle button pans in every mode; the left one when no tool is in use.
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && m_mode == Mode::None)) {
        // When the view cannot pan, the press is still consumed, but later moves do nothing.
        m_panning = m_viewport.canPan();
        m_panFrom = event->position();
        if (m_panning)
            setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = toFrame(event->position());
    switch (m_mode) {
    case Mode::Crop:
        m_anchor = p.toPoint();
        m_dragging = true;
        break;
    case Mode::Draw:
        m_line = QPolygonF{p};
        m_dragging = true;
        update();
        break;
    case Mode::Text:
        // textRequested may be unset, and clicks outside the frame are ignored.
        if (textRequested && QRectF(QPointF(0, 0), QSizeF(m_frameSize)).contains(p))
            textRequested(p);
        break;
    case Mode::None:
        break;
    }
}

void ImageCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_panning) {
        m_viewport.panBy(event->position() - m_panFrom);
        m_panFrom = event->position();
        update();
        return;
    }
    if (!m_dragging)
        return;
    const QPointF p = toFrame(event->position());
    if (m_mode == Mode::Crop) {
        const QRect rect = CropGeometry::rectForDrag(m_anchor, p.toPoint(), m_frameSize, m_ratio);
        // A zero-width or zero-height result, such as a click without movement, keeps the previous
        // crop.
        if (rect.width() > 0 && rect.height() > 0)
            m_crop = rect;
    } else if (m_mode == Mode::Draw) {
        m_line.append(p);
    }
    update();
}

void ImageCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // Panning ends on the release of any button.
    if (m_panning) {
        m_panning = false;
        unsetCursor();
        return;
    }
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    if (m_mode == Mode::Draw && !m_line.isEmpty()) {
        // The line is copied and cleared before the callback runs, so the live preview is already
        // gone when the callback reacts. The width is turned into frame pixels: a 4-pixel pen at
        // frameScale 2.5 gives 10.
        const QPolygonF line = m_line;
        m_line.clear();
        if (strokeFinished)
            strokeFinished(line, m_penColor, m_penWidth * frameScale());
    }
    update();
}
