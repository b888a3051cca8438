/*
 * Keeps process-wide UI state: a counter of ignored interaction, the animation switch, and views
 * onto the window registry and the current Theme. One instance, made on first use, filters every
 * event of the application. While interaction is ignored it swallows presses and keys. It also
 * turns the mouse's back button and Alt+Left into going back in the window that received them.
 */
#include "Application.h"

#include "NavigationController.h"
#include "Theme.h"
#include "Window.h"
#include "internal/WindowRegistry.h"
#include "platform/foundation/Device.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace platform {

Application &Application::shared()
{
    // Made once and never deleted, so it outlives every window.
    static Application *instance = new Application;
    return *instance;
}

Application::Application()
{
    // The filter is installed only if the application object exists at the first call to shared(),
    // because the instance is never made again.
    if (qApp)
        qApp->installEventFilter(this);
}

// Every idiom other than Pad counts as a phone.
bool Application::isPhone() { return Device::idiom() != Device::Idiom::Pad; }

QColor Application::systemTintColor() { return QColor(0, 122, 255); }

Window *Application::keyWindow() const { return internal::WindowRegistry::shared().keyWindow(); }
QList<Window *> Application::windows() const { return internal::WindowRegistry::shared().windows(); }

ViewController *Application::topMostViewController() const
{
    Window *window = keyWindow();
    // A key window above the normal level is skipped in favour of the first Normal-level window in
    // windows() order.
    if (window && window->windowLevel() != Window::Normal) {
        window = nullptr;
        for (Window *w : windows()) {
            if (w->windowLevel() == Window::Normal) {
                window = w;
                break;
            }
        }
    }
    if (!window || !window->rootViewController())
        return nullptr;
    return window->rootViewController()->topPresentedViewController();
}

ViewController *Application::topViewController() const
{
    Window *key = keyWindow();
    if (!key || !key->rootViewController())
        return nullptr;
    ViewController *vc = key->rootViewController();
    // For example, if the root presents a navigation controller whose top screen is List, vc
    // becomes List, and anything List presents is followed next.
    while (ViewController *presented = vc->presentedViewController()) {
        auto *nav = qobject_cast<NavigationController *>(presented);
        vc = nav && nav->topViewController() ? nav->topViewController() : presented;
    }
    return vc;
}

void Application::beginIgnoringInteractionEvents() { ++m_ignoring; }
void Application::endIgnoringInteractionEvents()
{
    // The count never goes below zero, so an unmatched end is ignored.
    if (m_ignoring > 0)
        --m_ignoring;
}

bool Application::interactiveWhileIgnoring(const QWidget *widget)
{
    // Checks the widget and each of its ancestors, so a flagged container exempts all of its
    // children.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property(interactiveWhileIgnoringProperty).toBool())
            return true;
    return false;
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    // Only these kinds are swallowed; wheel, hover and key-release events still pass.
    if (m_ignoring > 0 && watched->isWidgetType() && !interactiveWhileIgnoring(static_cast<QWidget *>(watched))) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin: return true;
        default: break;
        }
    }
    // The mouse's back button and Alt+Left go back in the window they are
    // used in, before any widget there (a list would scroll sideways) sees them.
    const bool backButton =
        event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton;
    const bool altLeft = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Left &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::AltModifier;
    // This runs after the ignoring check, so a blocked widget never goes back.
    if ((backButton || altLeft) && watched->isWidgetType()) {
        if (auto *window = qobject_cast<Window *>(static_cast<QWidget *>(watched)->window())) {
            const bool wentBack = window->goBack(false);
            // The back button is consumed even when there is nothing to go back to. Alt+Left, with
            // exactly the Alt modifier, is consumed only when it did go back, so a widget still
            // gets it otherwise.
            if (backButton || wentBack)
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QColor Application::tintColor() const { return Theme::current().color(Theme::Color::Tint); }
QColor Application::navigationBarTintColor() const { return Theme::current().color(Theme::Color::NavigationBarTint); }
bool Application::navigationBarTranslucent() const { return Theme::current().barsTranslucent(); }
QColor Application::actionSheetTintColor() const { return Theme::current().color(Theme::Color::ActionSheetTint); }
QColor Application::switchOnTintColor() const { return Theme::current().color(Theme::Color::SwitchOnTint); }
bool Application::isDark() const { return Theme::current().isDark(); }

} // namespace platform
