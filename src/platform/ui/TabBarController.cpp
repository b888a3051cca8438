/*
 * Builds a view that holds every child's view in a stacked widget above a TabBar, and keeps
 * m_selected, the stack's current widget and the bar's checked button in step. Most accessors call
 * view() first so the bar and stack exist before they are used. Switching tabs brackets the swap
 * with appearance transitions only while this screen is on screen.
 */
#include "TabBarController.h"

#include "TabBar.h"
#include "TabBarItem.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace platform {

TabBarController::TabBarController(QObject *parent) : ViewController(parent) {}

QWidget *TabBarController::loadView()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stackWidget = new QStackedWidget(view);
    m_bar = new TabBar(view);
    column->addWidget(m_stackWidget, 1);
    column->addWidget(m_bar);
    // Tapping the tab that is already selected emits selectedTabTappedAgain instead of selecting
    // it again.
    connect(m_bar, &TabBar::itemTapped, this, [this](int index) {
        if (index == m_selected)
            Q_EMIT selectedTabTappedAgain(index);
        else
            setSelectedIndex(index);
    });
    return view;
}

TabBar *TabBarController::tabBar()
{
    // Forces loadView so m_bar is not null.
    view();
    return m_bar;
}

QRect TabBarController::tabBarFrame()
{
    QWidget *v = view();
    // A hidden bar yields an empty rect.
    if (m_bar->isHidden())
        return {};
    // The layout may not have run yet on a screen that was never shown.
    if (m_bar->geometry().bottom() != v->height() - 1)
        return QRect(0, v->height() - TabBar::barHeight(), v->width(), TabBar::barHeight());
    return m_bar->geometry();
}

void TabBarController::setTabBarHidden(bool hidden) { tabBar()->setHidden(hidden); }
// Does not load the view, so it reports false until the view exists.
bool TabBarController::isTabBarHidden() const { return m_bar && m_bar->isHidden(); }

QList<ViewController *> TabBarController::appearanceChildren() const
{
    if (ViewController *vc = selectedViewController())
        return {vc};
    return {};
}

ViewController *TabBarController::selectedViewController() const
{
    return m_selected >= 0 && m_selected < m_children.size() ? m_children.at(m_selected) : nullptr;
}

void TabBarController::setViewControllers(const QList<ViewController *> &controllers)
{
    view();
    // Old children missing from the new list are scheduled for deletion only when this controller
    // is their QObject parent.
    for (ViewController *old : m_children)
        if (!controllers.contains(old) && old->parent() == this)
            old->deleteLater();
    m_children = controllers;
    QList<TabBarItem *> items;
    for (ViewController *vc : controllers) {
        addChildViewController(vc);
        m_stackWidget->addWidget(vc->view());
        items.append(vc->tabBarItem());
    }
    m_bar->setItems(items);
    // Reset so that setSelectedIndex(0) is not skipped by its same-index check when index 0 was
    // already selected.
    m_selected = -1;
    if (!controllers.isEmpty())
        setSelectedIndex(0);
}

void TabBarController::setSelectedIndex(int index)
{
    // An out-of-range or unchanged index does nothing and emits nothing.
    if (index < 0 || index >= m_children.size() || index == m_selected)
        return;
    ViewController *previous = selectedViewController();
    ViewController *next = m_children.at(index);
    const bool onScreen = isOnScreen();
    // Both transitions begin before the stack changes and end after it, so each child's calls
    // bracket the swap; off screen no calls are made.
    if (onScreen && previous)
        previous->beginAppearanceTransition(false, false);
    if (onScreen)
        next->beginAppearanceTransition(true, false);
    m_selected = index;
    m_stackWidget->setCurrentWidget(next->view());
    m_bar->setSelectedIndex(index);
    if (onScreen && previous)
        previous->endAppearanceTransition();
    if (onScreen)
        next->endAppearanceTransition();
    Q_EMIT selectedIndexChanged(index);
}

} // namespace platform
