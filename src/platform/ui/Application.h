#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QSize>

class QWidget;

namespace platform {

class ViewController;
class Window;

// Process-wide state of the screens toolkit, in the manner of the phone's
// application object: the windows and the key window,
// whether touches are ignored, whether transitions animate. The look is the
// current Theme's. Main thread only.
class Application : public QObject {
    Q_OBJECT
public:
    static Application &shared();

    // Whether screens take the phone's forms (sheets at the bottom, form
    // sheets full screen); follows platform::Device's idiom.
    static bool isPhone();

    // Transitions (present, dismiss, overlays) animate only when enabled;
    // tests switch them off so every change is finished when a call returns.
    bool animationsEnabled() const { return m_animations; }
    void setAnimationsEnabled(bool on) { m_animations = on; }
    // Fade duration in milliseconds for animated transitions.
    int transitionDuration() const { return 250; }

    Window *keyWindow() const;
    QList<Window *> windows() const;

    // The screen on top of everything: from the key window (or, when the key
    // window is above the normal level, the first normal-level window), the
    // last screen of its root's chain of presentations. None without a window.
    ViewController *topMostViewController() const;
    // From the key window's root, follows presented screens, entering a
    // presented navigation stack at its top screen.
    ViewController *topViewController() const;

    // Counted like the phone's begin/end ignoring: touches are refused while
    // the count is above zero.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return m_ignoring > 0; }
    // A widget with this property set to true (or inside one) still takes
    // the mouse and keys while interaction is ignored: the one way out of a
    // blocked screen, such as the Cancel button of a progress overlay.
    static constexpr const char *interactiveWhileIgnoringProperty = "platformInteractiveWhileIgnoring";
    static bool interactiveWhileIgnoring(const QWidget *widget);

    // The platform's default accent colour.
    static QColor systemTintColor();
    // Shorthands for the current Theme's colours of these roles.
    QColor tintColor() const;
    QColor navigationBarTintColor() const;
    bool navigationBarTranslucent() const;
    QColor actionSheetTintColor() const;
    QColor switchOnTintColor() const;
    bool isDark() const;

Q_SIGNALS:
    // The current Theme changed: widgets that paint with it repaint.
    void appearanceChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Application();

    bool m_animations = true;
    int m_ignoring = 0;
};

} // namespace platform
