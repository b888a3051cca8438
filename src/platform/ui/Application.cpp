#include "Application.h"

#include "NavigationController.h"
#include "Window.h"
#include "internal/WindowRegistry.h"
#include "platform/foundation/Device.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

namespace platform {

Application &Application::shared()
{
    static Application *instance = new Application;
    return *instance;
}

Application::Application()
    : m_tint(systemTintColor()), m_navTint(systemTintColor()), m_sheetTint(systemTintColor()),
      m_switchTint(QColor(52, 199, 89))
{
    if (qApp)
        qApp->installEventFilter(this);
}

bool Application::isPhone() { return Device::idiom() != Device::Idiom::Pad; }

QColor Application::systemTintColor() { return QColor(0, 122, 255); }

Window *Application::keyWindow() const { return internal::WindowRegistry::shared().keyWindow(); }
QList<Window *> Application::windows() const { return internal::WindowRegistry::shared().windows(); }

ViewController *Application::topMostViewController() const
{
    Window *window = keyWindow();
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
    while (ViewController *presented = vc->presentedViewController()) {
        auto *nav = qobject_cast<NavigationController *>(presented);
        vc = nav && nav->topViewController() ? nav->topViewController() : presented;
    }
    return vc;
}

void Application::beginIgnoringInteractionEvents() { ++m_ignoring; }
void Application::endIgnoringInteractionEvents()
{
    if (m_ignoring > 0)
        --m_ignoring;
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (m_ignoring > 0 && watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void Application::setTintColor(const QColor &color)
{
    m_tint = color;
    Q_EMIT appearanceChanged();
}
void Application::setNavigationBarTintColor(const QColor &color)
{
    m_navTint = color;
    Q_EMIT appearanceChanged();
}
void Application::setNavigationBarTranslucent(bool on)
{
    m_navTranslucent = on;
    Q_EMIT appearanceChanged();
}
void Application::setActionSheetTintColor(const QColor &color)
{
    m_sheetTint = color;
    Q_EMIT appearanceChanged();
}
void Application::setSwitchOnTintColor(const QColor &color)
{
    m_switchTint = color;
    Q_EMIT appearanceChanged();
}

bool Application::isDark() const
{
    const QPalette pal = QApplication::palette();
    return pal.color(QPalette::Window).lightness() < 128;
}

} // namespace platform
