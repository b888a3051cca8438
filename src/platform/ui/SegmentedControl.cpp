/*
 * Draws a row of equal-width segments, each showing its picture when one is set and its title
 * otherwise, and turns a mouse release into a selection. m_titles and m_images are kept the same
 * length by the constructor and insertSegment, so one index names one segment in both lists. Taps
 * go through tapSegment, which selects and then emits valueChanged, while setSelectedSegmentIndex
 * only selects and repaints. Appearance changes repaint the whole widget.
 */
#include "SegmentedControl.h"

#include "Application.h"
#include "Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent) : QWidget(parent), m_titles(titles)
{
    // One null pixmap per title keeps m_images index-aligned with m_titles; a null pixmap means
    // the title is drawn instead.
    for (int i = 0; i < titles.size(); ++i)
        m_images.append(QPixmap());
    setCursor(Qt::PointingHandCursor);
    connect(&Application::shared(), &Application::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void SegmentedControl::insertSegment(int index, const QString &title)
{
    // An out-of-range index is clamped, so -1 inserts first and any index past the end appends.
    index = qBound(0, index, m_titles.size());
    m_titles.insert(index, title);
    m_images.insert(index, QPixmap());
    updateGeometry();
    update();
}

void SegmentedControl::setImage(int index, const QPixmap &image)
{
    if (index >= 0 && index < m_images.size())
        m_images[index] = image;
    update();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // Any out-of-range index, including one equal to the segment count, clears the selection to
    // -1.
    m_selected = (index >= 0 && index < m_titles.size()) ? index : -1;
    update();
}

void SegmentedControl::tapSegment(int index)
{
    if (index < 0 || index >= m_titles.size())
        return;
    setSelectedSegmentIndex(index);
    // Emitted even when the tapped segment was already selected.
    Q_EMIT valueChanged(index);
}

QSize SegmentedControl::sizeHint() const { return {qMax(1, int(m_titles.size())) * 80, 32}; }

QRect SegmentedControl::segmentRect(int index) const
{
    // Integer division spreads the remainder: width 250 with 3 segments gives 0–83, 83–166 and
    // 166–250. n is at least 1, so an empty control never divides by zero.
    const int n = qMax(1, int(m_titles.size()));
    const int x0 = width() * index / n;
    const int x1 = width() * (index + 1) / n;
    return QRect(x0, 0, x1 - x0, height());
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    // Adjacent rects share no pixel, so at most one segment is tapped per release, and a release
    // outside the widget taps none.
    for (int i = 0; i < m_titles.size(); ++i)
        if (segmentRect(i).contains(event->position().toPoint()))
            tapSegment(i);
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::current();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, 8, 8);
    p.fillPath(outline, theme.color(Theme::Color::ControlTrack));
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRect r = segmentRect(i);
        if (i == m_selected) {
            QPainterPath knob;
            // Inset 2 with radius 7 inside the radius-8 outline keeps the selection knob's corners
            // following the track's.
            knob.addRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 7, 7);
            p.fillPath(knob, theme.color(Theme::Color::ControlKnob));
        }
        p.setPen(theme.color(Theme::Color::PrimaryText));
        if (!m_images.value(i).isNull()) {
            const QPixmap &img = m_images.at(i);
            // The picture is scaled to fit the segment less 4 pixels on each side, keeping its
            // aspect ratio, then centred on the segment.
            const QSize s = img.deviceIndependentSize().toSize().scaled(r.size() - QSize(8, 8), Qt::KeepAspectRatio);
            p.drawPixmap(QRect(r.center() - QPoint(s.width() / 2, s.height() / 2), s), img);
        } else {
            QFont f = theme.font(Theme::Font::Segment);
            f.setWeight(i == m_selected ? QFont::DemiBold : QFont::Normal);
            p.setFont(f);
            p.drawText(r, Qt::AlignCenter, m_titles.at(i));
        }
    }
}

} // namespace platform
