/*
 * Hosts one root screen's view filling a top-level window, and keeps the window's size within its
 * screen's free area. Each window is in the window registry from construction to destruction. Key
 * presses that no widget took (Esc, Backspace outside text input) go to goBack. goBack finds the
 * front screen through topPresentedViewController, then pops the deepest navigation stack or
 * dismisses or answers the presented screen. Root changes and the first show drive the root's
 * appearance transitions, and resizes stretch the root view and every direct child named
 * "presentationLayer" over the window.
 */
#include "Window.h"

#include "AlertController.h"
#include "Application.h"
#include "NavigationController.h"
#include "Theme.h"
#include "ViewController.h"
#include "internal/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <optional>

namespace platform {

Window::Window(QWidget *parent) : QWidget(parent)
{
    // Lets style sheets paint this plain QWidget subclass's background.
    setAttribute(Qt::WA_StyledBackground, true);
    // The application object watches input from the first window on.
    Application::shared();
    // Removed again in the destructor, so the registry only lists live windows.
    internal::WindowRegistry::shared().add(this);
    applyMinimumSize();
}

namespace {
std::optional<QRect> g_availableArea; // set by tests
} // namespace

// Example: free area 1280x700 and a 30-point title bar shrink the bound to 1280x670, so a theme
// minimum of 400x800 becomes 400x670.
void Window::applyMinimumSize()
{
    const Theme &theme = Theme::current();
    const bool phone = Application::isPhone();
    QSize minimum(theme.metric(phone ? Theme::Metric::MinimumPhoneWidth : Theme::Metric::MinimumPadWidth),
                  theme.metric(phone ? Theme::Metric::MinimumPhoneHeight : Theme::Metric::MinimumPadHeight));
    const QRect area = availableArea();
    // With no area (offscreen platform) the theme minimum stands as it is.
    if (area.isValid())
        minimum = minimum.boundedTo(area.size().shrunkBy(decorationMargins()));
    setMinimumSize(minimum);
}

QRect Window::fittedGeometry(const QSize &wanted, const QRect &available)
{
    // No area: the wanted size at the origin, unclamped.
    if (!available.isValid())
        return QRect(QPoint(), wanted);
    // Example: 800x1200 in (0,0,1000,1000) is bounded to 800x1000 and centred at left 100, top 0.
    QRect fitted(QPoint(), wanted.boundedTo(available.size()));
    fitted.moveCenter(available.center());
    return fitted;
}

// The test override wins, then the offscreen platform answers an invalid rect, which makes callers
// skip fitting.
QRect Window::availableArea() const
{
    if (g_availableArea)
        return *g_availableArea;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return {};
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

// An invalid rect clears the override and returns to the screen lookup.
void Window::setAvailableAreaForTesting(const QRect &area)
{
    if (area.isValid())
        g_availableArea = area;
    else
        g_availableArea.reset();
}

QMargins Window::decorationMargins() const
{
    // Both rects use QRect's inclusive right and bottom, so the differences are the frame's
    // thickness on each side.
    const QRect outer = frameGeometry(), inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void Window::resizeToFitScreen(const QSize &wanted)
{
    // Kept for showEvent, which refits once the frame is known.
    m_fitSize = wanted;
    // The minimum is renewed first; an older, larger minimum would otherwise stop setGeometry from
    // shrinking the window.
    applyMinimumSize();
    const QRect area = availableArea();
    if (!area.isValid()) {
        resize(wanted);
        return;
    }
    // The window system's frame (known once shown) fits in the area too.
    const QMargins frame = decorationMargins();
    // The framed rectangle is fitted, then the frame is taken off again for setGeometry. Example:
    // 800x1200 wanted, a 30-point top frame and area (0,0,1000,1000) give the client rect (100,30)
    // sized 800x970.
    setGeometry(fittedGeometry(wanted.grownBy(frame), area).marginsRemoved(frame));
}
namespace {

// The navigation stack that "back" acts on inside `vc`: the deepest stack
// with something to pop among the screens shown, the later-shown first.
NavigationController *backTarget(ViewController *vc)
{
    if (!vc)
        return nullptr;
    // A stack asks its top screen first, so a stack nested in what it shows is popped before the
    // stack itself.
    if (auto *nav = qobject_cast<NavigationController *>(vc)) {
        if (NavigationController *inner = backTarget(nav->topViewController()))
            return inner;
        // A stack holding only its root cannot pop; nullptr lets the search go on to other
        // children.
        return nav->viewControllers().size() > 1 ? nav : nullptr;
    }
    const QList<ViewController *> children = vc->visibleChildViewControllers();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (NavigationController *nav = backTarget(*it))
            return nav;
    return nullptr;
}

bool isTextInput(QWidget *w)
{
    // Walks up from the focus widget to its window, so focus inside an editor's inner widgets
    // counts as text input; a null focus widget answers false.
    for (; w; w = w->parentWidget()) {
        if (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit") ||
            w->inherits("QAbstractSpinBox"))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace

bool Window::goBack(bool dismissPresented)
{
    ViewController *root = rootViewController();
    if (!root)
        return false;
    // Back acts on the last presented screen, or the root when nothing is presented.
    ViewController *top = root->topPresentedViewController();
    if (NavigationController *nav = backTarget(top)) {
        nav->popViewController(true);
        return true;
    }
    // The root is never dismissed; Backspace (dismissPresented false) only pops.
    if (top == root || !dismissPresented || top->isModalInPresentation())
        return false;
    if (auto *alert = qobject_cast<AlertController *>(top)) {
        // An alert is answered as a person would: with its cancel button.
        for (AlertAction *action : alert->actions())
            if (action->style() == AlertAction::Style::Cancel)
                return alert->pressAction(action);
        // An alert without a cancel action stays up.
        return false;
    }
    // The top screen presents nothing, so its dismiss asks its presenter to dismiss it.
    top->dismiss(true);
    return true;
}

void Window::keyPressEvent(QKeyEvent *event)
{
    // Keys that no widget took reach the window (Alt+Left is taken before
    // any widget sees it: see Application).
    const bool esc = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    // Only unmodified keys count, so Shift+Esc or Ctrl+Backspace pass on to the base handler.
    const bool backspace = event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier &&
        !isTextInput(QApplication::focusWidget());
    if ((esc || backspace) && goBack(esc)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// If this was the key window, the registry hands that role to the newest window left.
Window::~Window() { internal::WindowRegistry::shared().remove(this); }

ViewController *Window::rootViewController() const { return m_root; }

void Window::setRootViewController(ViewController *controller)
{
    // Setting the same root again is a no-op, so it does not disappear and reappear.
    if (m_root == controller)
        return;
    ViewController *old = m_root;
    // Transitions are sent only while the window is visible; a hidden window's root gets its
    // appearance in showEvent.
    const bool onScreen = isVisible();
    if (old) {
        if (onScreen)
            old->beginAppearanceTransition(false, false);
        old->view()->hide();
        // The old view is detached but not deleted: the window does not own the screen.
        old->view()->setParent(nullptr);
        if (onScreen)
            old->endAppearanceTransition();
    }
    m_root = controller;
    if (!controller)
        return;
    QWidget *view = controller->view();
    view->setParent(this);
    view->setGeometry(rect());
    // Lowered beneath any presentation layers already in the window.
    view->lower();
    // Begin before show and end after, so viewWillAppear runs while the view is still hidden.
    if (onScreen)
        controller->beginAppearanceTransition(true, false);
    view->show();
    if (onScreen)
        controller->endAppearanceTransition();
}

void Window::makeKeyAndVisible()
{
    internal::WindowRegistry::shared().makeKey(this);
    show();
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::setNeedsDisplay()
{
    // update() only schedules repaints, so marking every descendant is cheap.
    update();
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children)
        w->update();
}

void Window::layoutLayers()
{
    // Checks isViewLoaded because calling view() would load the view just to lay it out.
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(rect());
    // Only the layers themselves are resized; each one re-places its content in its own
    // resizeEvent.
    const auto layers = findChildren<QWidget *>(QStringLiteral("presentationLayer"), Qt::FindDirectChildrenOnly);
    for (QWidget *layer : layers)
        layer->setGeometry(rect());
}

void Window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void Window::closeEvent(QCloseEvent *event)
{
    // A handler answering false ignores the event, so the window stays open.
    if (m_closeRequested && !m_closeRequested()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Window::showEvent(QShowEvent *event)
{
    // Renewed on each show, since the free area depends on the screen the window is now on.
    applyMinimumSize();
    QWidget::showEvent(event);
    // Shown, the window has its frame: fitted again if the frame sticks out.
    if (m_fitSize.isValid())
        QTimer::singleShot(0, this, [this] {
            const QRect area = availableArea();
            if (area.isValid() && !area.contains(frameGeometry()))
                resizeToFitScreen(m_fitSize);
        });
    // Only a root that has not yet appeared is sent the transition, so showing again adds no
    // second appear.
    if (m_root && m_root->appearanceState() == ViewController::Appearance::Disappeared) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

} // namespace platform
