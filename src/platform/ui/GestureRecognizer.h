#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

class QMouseEvent;
class QWidget;

namespace platform {

// Touch gestures on a widget, recognised from mouse events (a finger is the
// left button). The action runs at every state change that the gesture
// reports: Began/Changed/Ended for continuous gestures, Ended for discrete
// ones. Touches on the widget's children count too. The recogniser is a
// child of the widget it watches.
//
// Every recogniser sees every event of the pointer, whichever of them keeps
// it from the widgets (setCancelsTouchesInView), as touches reach all the
// recognisers of a view on the phone. Once one of them recognises its
// gesture, the others still waiting give up theirs: a drag that has begun is
// no long press and no tap, and a long press that has begun scrolls nothing.
// Drags may run side by side (a list's scroll and a grid's pick-up).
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
    ~GestureRecognizer() override;
    QWidget *view() const { return m_view; }
    State state() const { return m_state; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    void setAction(Action action) { m_action = std::move(action); }
    // Where the touch is, in the watched widget's coordinates.
    QPoint location() const { return m_location; }
    // When set, events that start a gesture are not passed on to the widget.
    void setCancelsTouchesInView(bool on) { m_cancelsTouches = on; }
    // Ends every gesture under way without reporting it (someone else, a
    // drag to another application, took the pointer).
    static void cancelAll();

protected:
    class Dispatcher;
    friend class Dispatcher;
    // Handles one pointer event; true: the widgets should not see it.
    bool handle(QWidget *target, QMouseEvent *event);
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
    // Another recogniser recognised its gesture on the same pointer; one
    // that has not recognised its own yet gives up.
    virtual void otherRecognized(GestureRecognizer *winner) { Q_UNUSED(winner); }
    // Stops tracking without reporting anything.
    virtual void reset() {}
    // Whether this kind runs beside others of its kind (drags do).
    virtual bool isContinuousDrag() const { return false; }
    void setState(State state);

    QPoint m_location;
    bool m_cancelsTouches = false;
    quint64 m_eventTime = 0; // milliseconds, of the event being handled

private:
    QPointer<QWidget> m_view;
    Action m_action;
    State m_state = State::Possible;
    bool m_enabled = true;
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
    void otherRecognized(GestureRecognizer *) override { m_tracking = false; }
    void reset() override { m_tracking = false; }

private:
    QPoint m_start;
    bool m_tracking = false;
};

// A press held for minimumPressDuration (0.5 s) without moving; on the
// desktop a right click is a long press at once. Reports Began, then Ended
// at release. The press stops counting the moment the pointer leaves a few
// points around where it went down, or another gesture begins.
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
    void otherRecognized(GestureRecognizer *) override;
    void reset() override;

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
    void otherRecognized(GestureRecognizer *winner) override;
    void reset() override;
    bool isContinuousDrag() const override { return true; }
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
