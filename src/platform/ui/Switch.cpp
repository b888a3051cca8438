/*
 * Draws an on/off pill switch at a fixed 51×31 size and flips its state when a mouse release lands
 * inside it. tap() is the user path that flips the state and emits toggled, while setOn() only
 * changes the state and repaints.
 */
#include "Switch.h"

#include "Application.h"
#include "Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {

Switch::Switch(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(&Application::shared(), &Application::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void Switch::setOn(bool on)
{
    m_on = on;
    update();
}

void Switch::tap()
{
    setOn(!m_on);
    Q_EMIT toggled(m_on);
}

void Switch::mouseReleaseEvent(QMouseEvent *event)
{
    // A release dragged outside the switch does not toggle it.
    if (rect().contains(event->position().toPoint()))
        tap();
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    const Theme &theme = Theme::current();
    p.fillPath(path, theme.color(m_on ? Theme::Color::SwitchOnTint : Theme::Color::ControlTrack));
    // Example at 51×31: the track is 49×29 from (1,1) and the knob diameter is 25, so the knob
    // sits at x 3 when off and x 23 when on, 2 pixels inside the track.
    const qreal d = track.height() - 4;
    const QRectF knob(m_on ? track.right() - d - 2 : track.left() + 2, track.top() + 2, d, d);
    p.setPen(theme.color(Theme::Color::Shadow));
    p.setBrush(theme.color(Theme::Color::OnTint));
    p.drawEllipse(knob);
}

} // namespace platform
