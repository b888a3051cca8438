#include "ImageCanvas.h"

#include "CropGeometry.h"
#include "platform/ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using platform::Theme;

ImageCanvas::ImageCanvas(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_penColor = Theme::current().color(Theme::Color::Tint);
}

void ImageCanvas::setImage(const QImage &proxy, const QSize &frameSize)
{
    m_proxy = proxy;
    if (frameSize != m_frameSize) {
        m_frameSize = frameSize;
        m_crop = QRect(QPoint(0, 0), frameSize);
    }
    update();
}

void ImageCanvas::setMode(Mode mode)
{
    cancelInteraction();
    m_mode = mode;
    if (mode == Mode::Crop)
        m_crop = CropGeometry::largestRect(m_frameSize, m_ratio);
    update();
}

void ImageCanvas::setCropRect(const QRect &rect)
{
    m_crop = rect.intersected(QRect(QPoint(0, 0), m_frameSize));
    update();
}

void ImageCanvas::setPen(const QColor &color, double screenWidth)
{
    m_penColor = color;
    m_penWidth = screenWidth;
}

QRectF ImageCanvas::displayRect() const
{
    if (m_frameSize.isEmpty())
        return {};
    const QSizeF fitted = QSizeF(m_frameSize).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

double ImageCanvas::frameScale() const
{
    const QRectF shown = displayRect();
    return shown.width() > 0 ? m_frameSize.width() / shown.width() : 1.0;
}

QPointF ImageCanvas::toFrame(const QPointF &widgetPoint) const
{
    const QRectF shown = displayRect();
    return (widgetPoint - shown.topLeft()) * frameScale();
}

void ImageCanvas::cancelInteraction()
{
    m_dragging = false;
    m_line.clear();
    update();
}

void ImageCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Theme &theme = Theme::current();
    painter.fillRect(rect(), theme.color(Theme::Color::SecondaryBackground));
    const QRectF shown = displayRect();
    if (m_proxy.isNull() || shown.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown, m_proxy);
    const double toScreen = 1.0 / frameScale();
    const QTransform frameToWidget = QTransform::fromScale(toScreen, toScreen) *
                                     QTransform::fromTranslate(shown.left(), shown.top());
    if (m_mode == Mode::Crop) {
        const QRectF crop = frameToWidget.mapRect(QRectF(m_crop));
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
        painter.drawPolyline(frameToWidget.map(m_line));
    }
}

void ImageCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_frameSize.isEmpty())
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
        if (textRequested && QRectF(QPointF(0, 0), QSizeF(m_frameSize)).contains(p))
            textRequested(p);
        break;
    case Mode::None:
        break;
    }
}

void ImageCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPointF p = toFrame(event->position());
    if (m_mode == Mode::Crop) {
        const QRect rect = CropGeometry::rectForDrag(m_anchor, p.toPoint(), m_frameSize, m_ratio);
        if (rect.width() > 0 && rect.height() > 0)
            m_crop = rect;
    } else if (m_mode == Mode::Draw) {
        m_line.append(p);
    }
    update();
}

void ImageCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    if (m_mode == Mode::Draw && !m_line.isEmpty()) {
        const QPolygonF line = m_line;
        m_line.clear();
        if (strokeFinished)
            strokeFinished(line, m_penColor, m_penWidth * frameScale());
    }
    update();
}
