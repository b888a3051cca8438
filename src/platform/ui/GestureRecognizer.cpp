#include "GestureRecognizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace platform {

namespace {
constexpr int kSlop = 8; // points a finger may wander before a tap or press fails
}

// The one application-wide filter that hands each pointer event to every
// recogniser watching the widget it is for, the one made last first, and
// keeps it from the widget when one of them asks so.
class GestureRecognizer::Dispatcher : public QObject {
public:
    static Dispatcher &shared()
    {
        static Dispatcher *dispatcher = [] {
            auto *d = new Dispatcher;
            qApp->installEventFilter(d);
            return d;
        }();
        return *dispatcher;
    }
    QList<GestureRecognizer *> recognizers;

    // A recogniser recognised its gesture: the others waiting give up.
    void recognized(GestureRecognizer *winner)
    {
        const QList<GestureRecognizer *> all = recognizers;
        for (GestureRecognizer *other : all) {
            if (other == winner || !recognizers.contains(other))
                continue;
            if (winner->isContinuousDrag() && other->isContinuousDrag())
                continue;
            other->otherRecognized(winner);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto *e = static_cast<QMouseEvent *>(event);
        // A mouse event that a child ignored is sent again to its parent: count it once.
        const auto stamp = std::make_tuple(int(type), e->timestamp(), e->globalPosition().toPoint());
        if (stamp == m_lastEvent && e->timestamp() != 0)
            return m_lastConsumed;
        m_lastEvent = stamp;
        auto *target = static_cast<QWidget *>(watched);
        bool consumed = false;
        const QList<GestureRecognizer *> all = recognizers;
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (recognizers.contains(*it) && (*it)->handle(target, e))
                consumed = true;
        m_lastConsumed = consumed;
        return consumed;
    }

private:
    std::tuple<int, quint64, QPoint> m_lastEvent{0, 0, QPoint()};
    bool m_lastConsumed = false;
};

GestureRecognizer::GestureRecognizer(QWidget *view, Action action)
    : QObject(view), m_view(view), m_action(std::move(action))
{
    // A touch on a child of the view belongs to the view's gestures too, as
    // on the phone.
    Dispatcher::shared().recognizers.append(this);
}

GestureRecognizer::~GestureRecognizer() { Dispatcher::shared().recognizers.removeAll(this); }

void GestureRecognizer::cancelAll()
{
    for (GestureRecognizer *r : Dispatcher::shared().recognizers)
        r->reset();
}

void GestureRecognizer::setState(State state)
{
    const bool recognizedNow = m_state == State::Possible && (state == State::Began || state == State::Ended);
    m_state = state;
    if (recognizedNow)
        Dispatcher::shared().recognized(this);
    if (m_action && state != State::Possible && state != State::Failed)
        m_action(this);
    if (state == State::Ended || state == State::Cancelled || state == State::Failed)
        m_state = State::Possible;
}

bool GestureRecognizer::handle(QWidget *target, QMouseEvent *e)
{
    if (!m_enabled || !m_view || !m_view->isVisible())
        return false;
    if (target != m_view && !m_view->isAncestorOf(target))
        return false;
    m_eventTime = e->timestamp();
    // From the pointer's place on the screen: the widget under the finger
    // may move (a list scrolling under a drag).
    const QPoint pos = m_view->mapFromGlobal(e->globalPosition().toPoint());
    switch (e->type()) {
    case QEvent::MouseButtonPress: return press(pos, e->button()) && m_cancelsTouches;
    case QEvent::MouseMove: return move(pos) && m_cancelsTouches;
    default: return release(pos) && m_cancelsTouches;
    }
}

bool TapGestureRecognizer::press(const QPoint &pos, Qt::MouseButton button)
{
    m_tracking = button == Qt::LeftButton;
    m_start = m_location = pos;
    return false;
}

bool TapGestureRecognizer::move(const QPoint &pos)
{
    if (m_tracking && (pos - m_start).manhattanLength() > kSlop)
        m_tracking = false;
    return false;
}

bool TapGestureRecognizer::release(const QPoint &pos)
{
    if (!m_tracking)
        return false;
    m_tracking = false;
    m_location = pos;
    setState(State::Ended);
    return true;
}

LongPressGestureRecognizer::LongPressGestureRecognizer(QWidget *view, Action action)
    : GestureRecognizer(view, std::move(action))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_began = true;
        setState(State::Began);
    });
}

bool LongPressGestureRecognizer::press(const QPoint &pos, Qt::MouseButton button)
{
    m_start = m_location = pos;
    if (button == Qt::RightButton) {
        m_timer.stop();
        setState(State::Began);
        setState(State::Ended);
        return true;
    }
    if (button == Qt::LeftButton) {
        m_began = false;
        m_timer.start(qRound(m_duration * 1000));
    }
    return false;
}

bool LongPressGestureRecognizer::move(const QPoint &pos)
{
    if (m_timer.isActive() && (pos - m_start).manhattanLength() > kSlop)
        m_timer.stop();
    if (m_began) {
        m_location = pos;
        setState(State::Changed);
    }
    return m_began;
}

void LongPressGestureRecognizer::otherRecognized(GestureRecognizer *)
{
    // A press that became something else is no long press; one that
    // already began goes on.
    m_timer.stop();
}

void LongPressGestureRecognizer::reset()
{
    m_timer.stop();
    m_began = false;
}

bool LongPressGestureRecognizer::release(const QPoint &pos)
{
    m_timer.stop();
    if (!m_began)
        return false;
    m_began = false;
    m_location = pos;
    setState(State::Ended);
    return true; // the press was a long press, not a tap
}

bool PanGestureRecognizer::press(const QPoint &pos, Qt::MouseButton button)
{
    m_tracking = button == Qt::LeftButton && mayBegin(pos);
    m_began = false;
    m_start = m_last = m_location = pos;
    m_velocityX = 0;
    m_lastTime = m_eventTime;
    return false;
}

bool PanGestureRecognizer::move(const QPoint &pos)
{
    if (!m_tracking)
        return false;
    m_location = pos;
    const qint64 ms = qMax<qint64>(1, qint64(m_eventTime) - qint64(m_lastTime));
    m_velocityX = (pos.x() - m_last.x()) * 1000.0 / ms;
    m_last = pos;
    m_lastTime = m_eventTime;
    if (!m_began) {
        if ((pos - m_start).manhattanLength() <= kSlop)
            return false;
        m_began = true;
        setState(State::Began);
        return true;
    }
    setState(State::Changed);
    return true;
}

void PanGestureRecognizer::otherRecognized(GestureRecognizer *)
{
    // Only a drag not yet begun gives way (to a long press or a tap).
    if (!m_began)
        m_tracking = false;
}

void PanGestureRecognizer::reset()
{
    m_tracking = m_began = false;
}

bool PanGestureRecognizer::release(const QPoint &pos)
{
    const bool began = m_began;
    m_tracking = m_began = false;
    if (!began)
        return false;
    m_location = pos;
    setState(State::Ended);
    return true;
}

} // namespace platform
