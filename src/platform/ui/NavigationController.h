#pragma once

#include "ViewController.h"

class QStackedWidget;

namespace platform {

class NavigationBar;

// A stack of screens under a bar. The top screen is shown and receives the
// appearance calls; the bar shows its navigation item and a back button that
// pops it. Popped screens whose parent is this controller are deleted later.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController *root = nullptr, QObject *parent = nullptr);

    QList<ViewController *> viewControllers() const { return m_stack; }
    ViewController *topViewController() const { return m_stack.isEmpty() ? nullptr : m_stack.last(); }
    ViewController *visibleViewController() const;

    void pushViewController(ViewController *controller, bool animated);
    // Answers the popped screen, or none when only the root is left.
    ViewController *popViewController(bool animated);
    QList<ViewController *> popToRootViewController(bool animated);
    void setViewControllers(const QList<ViewController *> &controllers, bool animated);

    NavigationBar *navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

protected:
    QWidget *loadView() override;
    QList<ViewController *> appearanceChildren() const override;

private:
    void showTop(ViewController *previousTop, bool animated);
    void discard(const QList<ViewController *> &popped);

    QList<ViewController *> m_stack;
    QStackedWidget *m_stackWidget = nullptr;
    NavigationBar *m_bar = nullptr;
    bool m_barHidden = false;
};

} // namespace platform
