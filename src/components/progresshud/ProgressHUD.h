#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace platform {
class TapGestureRecognizer;
}

/*
 * A progress overlay over a view: a rounded panel in the middle with a
 * spinner (or a bar), a title and a detail line. The overlay covers its whole
 * parent, so touches on the view underneath are held off while it shows.
 *
 * Grace time: with a grace time and a task in progress, show() waits that
 * long before anything is drawn; a hide() in between cancels the showing, so
 * short work never flashes an overlay. showWithGraceRule() does the same for
 * window overlays through one process-wide "wanted" flag that every
 * hideAllForView() clears.
 */
class ProgressHUD : public QWidget {
    Q_OBJECT
public:
    enum class Mode {
        Indeterminate,
        Determinate
    };

    // A hidden overlay on `view`; show it with show(animated).
    explicit ProgressHUD(QWidget *view);
    ~ProgressHUD() override;

    // Hides every overlay of `view`; answers whether there was one.
    static bool hideAllForView(QWidget *view, bool animated);
    static QList<ProgressHUD *> allForView(QWidget *view);

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterSeconds);
    // Shows after `graceSeconds` unless a hide came first (see above); 0: now.
    void showWithGraceRule(double graceSeconds);
    static bool graceRuleWanted();

    Mode mode() const { return m_mode; }
    void setMode(Mode mode)
    {
        m_mode = mode;
        update();
    }
    double progress() const { return m_progress; }
    void setProgress(double p)
    {
        m_progress = p;
        update();
    }
    QString labelText() const { return m_label; }
    void setLabelText(const QString &text)
    {
        m_label = text;
        relayout();
    }
    QString detailsLabelText() const { return m_details; }
    void setDetailsLabelText(const QString &text)
    {
        m_details = text;
        relayout();
    }
    QColor color() const { return m_panel; }
    void setColor(const QColor &panel)
    {
        m_panel = panel;
        update();
    }
    QColor contentColor() const { return m_content; }
    void setContentColor(const QColor &c)
    {
        m_content = c;
        update();
    }
    QColor activityIndicatorColor() const { return m_spinner; }
    void setActivityIndicatorColor(const QColor &c)
    {
        m_spinner = c;
        update();
    }
    double graceTime() const { return m_grace; }
    void setGraceTime(double seconds) { m_grace = seconds; }
    bool taskInProgress() const { return m_task; }
    void setTaskInProgress(bool on) { m_task = on; }
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool on) { m_removeOnHide = on; }

    // Whether the overlay is up (or fading in), and how often it was painted.
    bool isShowing() const { return m_showing; }
    int paintCount() const { return m_paints; }
    // The panel's rectangle in the overlay's coordinates.
    QRect panelRect() const;

    // A button under the texts that stops the work (titled `title`, calling
    // `pressed`); an empty handler removes it.
    void setCancelButton(const QString &title, std::function<void()> pressed);
    QAbstractButton *cancelButton() const { return m_cancelButton; }

    // Called once each time the overlay has been hidden.
    void setWasHiddenHandler(std::function<void(ProgressHUD *)> handler) { m_wasHidden = std::move(handler); }

Q_SIGNALS:
    void wasHidden();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNow(bool animated);
    void relayout();
    void finishHide();

    Mode m_mode = Mode::Indeterminate;
    double m_progress = 0;
    QString m_label;
    QString m_details;
    QColor m_panel{0, 0, 0, 178};
    QColor m_content{Qt::white};
    QColor m_spinner{Qt::white};
    double m_grace = 0;
    bool m_task = false;
    bool m_removeOnHide = false;
    bool m_showing = false;
    bool m_hidePending = false;
    int m_paints = 0;
    int m_spin = 0;
    quint64 m_generation = 0; // bumps at every show/hide, so stale timers do nothing
    QTimer m_spinTimer;
    std::function<void(ProgressHUD *)> m_wasHidden;
    QPointer<QAbstractButton> m_cancelButton;
    std::function<void()> m_cancelPressed;
};
