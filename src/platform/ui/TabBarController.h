#pragma once

#include "ViewController.h"

class QStackedWidget;

namespace platform {

class TabBar;

// A tab screen: one child screen per tab, the selected one shown above the
// tab bar. Only the selected child receives appearance calls.
class TabBarController : public ViewController {
    Q_OBJECT
public:
    explicit TabBarController(QObject *parent = nullptr);

    QList<ViewController *> viewControllers() const { return m_children; }
    void setViewControllers(const QList<ViewController *> &controllers);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    ViewController *selectedViewController() const;

    TabBar *tabBar();
    // The tab bar's frame in the coordinates of this screen's view.
    QRect tabBarFrame();
    void setTabBarHidden(bool hidden);
    bool isTabBarHidden() const;

Q_SIGNALS:
    void selectedIndexChanged(int index);
    // The item of the selected tab was tapped (the phone's tab screens take
    // that tab back to its first screen).
    void selectedTabTappedAgain(int index);

protected:
    QWidget *loadView() override;
    QList<ViewController *> appearanceChildren() const override;

private:
    QList<ViewController *> m_children;
    int m_selected = -1;
    QStackedWidget *m_stackWidget = nullptr;
    TabBar *m_bar = nullptr;
};

} // namespace platform
