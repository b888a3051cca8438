#include "Window.h"

#include "Application.h"
#include "ViewController.h"
#include "internal/WindowRegistry.h"

namespace platform {

Window::Window(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
    // The application object watches input from the first window on.
    Application::shared();
    internal::WindowRegistry::shared().add(this);
}

Window::~Window() { internal::WindowRegistry::shared().remove(this); }

ViewController *Window::rootViewController() const { return m_root; }

void Window::setRootViewController(ViewController *controller)
{
    if (m_root == controller)
        return;
    ViewController *old = m_root;
    const bool onScreen = isVisible();
    if (old) {
        if (onScreen)
            old->beginAppearanceTransition(false, false);
        old->view()->hide();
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
    view->lower();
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
    update();
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children)
        w->update();
}

void Window::layoutLayers()
{
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(rect());
    const auto layers = findChildren<QWidget *>(QStringLiteral("presentationLayer"), Qt::FindDirectChildrenOnly);
    for (QWidget *layer : layers)
        layer->setGeometry(rect());
}

void Window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void Window::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_root && m_root->appearanceState() == ViewController::Appearance::Disappeared) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

} // namespace platform
