/*
 * Keeps a list of view controllers as a stack and shows the last one's view in a stacked widget
 * beneath a NavigationBar. Each change of the stack goes through showTop, which switches the page
 * and hands the bar the top and second-from-top navigation items. showTop also brackets the change
 * with appearance calls. Removed controllers then pass through discard, which drops their pages.
 */
#include "NavigationController.h"

#include "NavigationBar.h"
#include "NavigationItem.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace platform {

NavigationController::NavigationController(ViewController *root, QObject *parent) : ViewController(parent)
{
    if (root) {
        addChildViewController(root);
        m_stack.append(root);
    }
}

QWidget *NavigationController::loadView()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new NavigationBar(view);
    m_bar->setVisible(!m_barHidden);
    m_stackWidget = new QStackedWidget(view);
    column->addWidget(m_bar);
    column->addWidget(m_stackWidget, 1);
    connect(m_bar, &NavigationBar::backRequested, this, [this] { popViewController(true); });
    // Controllers pushed before the view existed get their pages now, and showTop sets the current
    // page and the bar.
    for (ViewController *vc : m_stack)
        m_stackWidget->addWidget(vc->view());
    showTop(nullptr, false);
    return view;
}

NavigationBar *NavigationController::navigationBar()
{
    // m_bar is made only in loadView, so the view is requested first.
    view();
    return m_bar;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // Kept for loadView while the bar does not exist yet.
    m_barHidden = hidden;
    if (m_bar)
        m_bar->setVisible(!hidden);
}

ViewController *NavigationController::visibleViewController() const
{
    ViewController *top = topViewController();
    if (presentedViewController())
        return presentedViewController();
    return top;
}

QList<ViewController *> NavigationController::appearanceChildren() const
{
    if (ViewController *top = topViewController())
        return {top};
    return {};
}

void NavigationController::showTop(ViewController *previousTop, bool animated)
{
    ViewController *top = topViewController();
    // Before loadView there is nothing to show; loadView calls this again.
    if (!m_stackWidget)
        return;
    const bool onScreen = isOnScreen();
    // All begin calls come before the page switch and bar update and all end calls after, and only
    // when on screen and the top actually changed.
    if (previousTop && previousTop != top && onScreen)
        previousTop->beginAppearanceTransition(false, animated);
    if (top) {
        if (m_stackWidget->indexOf(top->view()) < 0)
            m_stackWidget->addWidget(top->view());
        if (onScreen && top != previousTop)
            top->beginAppearanceTransition(true, animated);
        m_stackWidget->setCurrentWidget(top->view());
    }
    // The back button takes its title from the second-from-top item; with one screen there is
    // none.
    NavigationItem *prev = m_stack.size() > 1 ? m_stack.at(m_stack.size() - 2)->navigationItem() : nullptr;
    m_bar->setItems(top ? top->navigationItem() : nullptr, prev);
    if (previousTop && previousTop != top && onScreen)
        previousTop->endAppearanceTransition();
    if (top && onScreen && top != previousTop)
        top->endAppearanceTransition();
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    // A null or already stacked controller is ignored.
    if (!controller || m_stack.contains(controller))
        return;
    ViewController *previous = topViewController();
    addChildViewController(controller);
    m_stack.append(controller);
    showTop(previous, animated);
}

ViewController *NavigationController::popViewController(bool animated)
{
    // The root is never popped.
    if (m_stack.size() < 2)
        return nullptr;
    ViewController *popped = m_stack.takeLast();
    showTop(popped, animated);
    // Discarding after showTop lets the popped controller finish its disappearance before its page
    // leaves the stack widget.
    discard({popped});
    return popped;
}

QList<ViewController *> NavigationController::popToRootViewController(bool animated)
{
    if (m_stack.size() < 2)
        return {};
    ViewController *previous = topViewController();
    const QList<ViewController *> popped = m_stack.mid(1);
    m_stack = m_stack.mid(0, 1);
    showTop(previous, animated);
    discard(popped);
    return popped;
}

void NavigationController::setViewControllers(const QList<ViewController *> &controllers, bool animated)
{
    ViewController *previous = topViewController();
    QList<ViewController *> gone;
    // Computed before the list is replaced: controllers in the old stack but not the new one are
    // discarded, and those in both stay alive.
    for (ViewController *vc : m_stack)
        if (!controllers.contains(vc))
            gone.append(vc);
    m_stack = controllers;
    for (ViewController *vc : controllers)
        addChildViewController(vc);
    showTop(previous, animated);
    discard(gone);
}

void NavigationController::discard(const QList<ViewController *> &popped)
{
    for (ViewController *vc : popped) {
        if (m_stackWidget && vc->isViewLoaded())
            m_stackWidget->removeWidget(vc->view());
        // Only controllers parented to this are deleted; others stay with their owners.
        if (vc->parent() == this)
            vc->deleteLater();
    }
}

} // namespace platform
