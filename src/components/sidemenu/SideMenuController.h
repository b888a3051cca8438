#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace platform {
class PanGestureRecognizer;
}

/*
 * A container that shows a content screen and, on demand, a menu screen
 * sliding in from the left over a blurred picture of the content. The menu
 * opens with presentMenu() or a pan from the left edge, and closes with
 * hideMenu(), a tap on the blurred part or a pan to the left. The menu's
 * position is a fraction ("reveal", 0 closed .. 1 open) that pans drive
 * directly.
 */
class SideMenuController : public platform::ViewController {
    Q_OBJECT
public:
    // The container becomes the QObject parent of both screens.
    SideMenuController(platform::ViewController *content, platform::ViewController *menu, QObject *parent = nullptr);

    platform::ViewController *contentViewController() const { return m_content; }
    platform::ViewController *menuViewController() const { return m_menu; }
    void setMenuViewController(platform::ViewController *menu);

    void presentMenu(bool animated = true);
    void hideMenu(bool animated = true);
    bool isMenuVisible() const { return m_visible; }
    double reveal() const { return m_reveal; }
    int menuWidth() const;

    // A pan that the owner recognised (e.g. a screen-edge pan on the content).
    void handlePan(platform::PanGestureRecognizer *pan);
    bool panGestureEnabled() const { return m_panEnabled; }
    void setPanGestureEnabled(bool on) { m_panEnabled = on; }

    // Reports, all optional.
    std::function<void()> willShowMenu;
    std::function<void()> didShowMenu;
    std::function<void()> willHideMenu;
    std::function<void()> didHideMenu;
    std::function<void(platform::PanGestureRecognizer *)> didRecognizePan;

protected:
    QWidget *loadView() override;
    QList<platform::ViewController *> appearanceChildren() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_focusBeforeMenu;
    void prepareOverlay();
    void setReveal(double reveal);
    void animateTo(double target, std::function<void()> done);
    void layout();

    platform::ViewController *m_content = nullptr;
    platform::ViewController *m_menu = nullptr;
    QWidget *m_overlay = nullptr; // blurred backdrop + menu panel
    QLabel *m_backdrop = nullptr;
    QWidget *m_menuPanel = nullptr;
    QVariantAnimation *m_animation = nullptr;
    double m_reveal = 0;
    double m_panStartReveal = 0;
    bool m_visible = false;
    bool m_panEnabled = true;
};
