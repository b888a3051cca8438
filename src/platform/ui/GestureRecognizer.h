#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <tuple>

class QWidget;

namespace platform {

// Touch gestures on a widget, recognised from mouse events (a finger is the
// left button). The action runs at every state change that the gesture
// reports: Began/Changed/Ended for continuous gestures, Ended for discrete
// ones. Touches on the widget's children count too. The recogniser is a
// child of the widget it watches.
class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State {
        Possible,
        Began,
        Changed,
        Ended,
        Cancelled,
        Failed
    };
    using Action = std::function<void(GestureRecognizer *)>;

    GestureRecognizer(QWidget *view, Action action);
    QWidget *view() const { return m_view; }
    State state() const { return m_state; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    void setAction(Action action) { m_action = std::move(action); }
    // Where the touch is, in the watched widget's coordinates.
    QPoint location() const { return m_location; }
    // When set, events that start a gesture are not passed on to the widget.
    void setCancelsTouchesInView(bool on) { m_cancelsTouches = on; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual bool press(const QPoint &pos, Qt::MouseButton button) = 0;
    virtual bool move(const QPoint &pos)
    {
        Q_UNUSED(pos);
        return false;
    }
    virtual bool release(const QPoint &pos)
    {
        Q_UNUSED(pos);
        return false;
    }
    void setState(State state);

    QPoint m_location;
    bool m_cancelsTouches = false;
    quint64 m_eventTime = 0; // milliseconds, of the event being handled

private:
    QPointer<QWidget> m_view;
    Action m_action;
    State m_state = State::Possible;
    bool m_enabled = true;
    std::tuple<int, quint64, QPoint> m_lastEvent{0, 0, QPoint()};
};

// A single tap (press and release without moving more than a few points).
class TapGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    using GestureRecognizer::GestureRecognizer;

protected:
    bool press(const QPoint &pos, Qt::MouseButton button) override;
    bool move(const QPoint &pos) override;
    bool release(const QPoint &pos) override;

private:
    QPoint m_start;
    bool m_tracking = false;
};

// A press held for minimumPressDuration (0.5 s) without moving; on the
// desktop a right click is a long press at once. Reports Began, then Ended
// at release.
class LongPressGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    LongPressGestureRecognizer(QWidget *view, Action action);
    double minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(double seconds) { m_duration = seconds; }

protected:
    bool press(const QPoint &pos, Qt::MouseButton button) override;
    bool move(const QPoint &pos) override;
    bool release(const QPoint &pos) override;

private:
    QTimer m_timer;
    QPoint m_start;
    double m_duration = 0.5;
    bool m_began = false;
};

// A drag. translation() is the movement since the gesture began.
class PanGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    using GestureRecognizer::GestureRecognizer;
    QPoint translation() const { return m_location - m_start; }
    // Points per second at the last move (horizontal component).
    double velocityX() const { return m_velocityX; }

protected:
    bool press(const QPoint &pos, Qt::MouseButton button) override;
    bool move(const QPoint &pos) override;
    bool release(const QPoint &pos) override;
    // Whether a touch starting at `pos` may become this gesture.
    virtual bool mayBegin(const QPoint &pos) const
    {
        Q_UNUSED(pos);
        return true;
    }

private:
    QPoint m_start;
    QPoint m_last;
    quint64 m_lastTime = 0;
    double m_velocityX = 0;
    bool m_tracking = false;
    bool m_began = false;
};

// A drag that starts within edgeWidth() points of the widget's left edge.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
    Q_OBJECT
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    static int edgeWidth() { return 20; }

protected:
    bool mayBegin(const QPoint &pos) const override { return pos.x() <= edgeWidth(); }
};

} // namespace platform
