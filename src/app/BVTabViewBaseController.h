#pragma once

#include "platform/ui/TabBarController.h"

#include <QPixmap>
#include <QPointer>
#include <QPushButton>

namespace platform {
class NavigationController;
}

/*
 * The tab screen's base: a tab bar controller with a large centre button laid
 * over the middle of the tab bar. The button shows the given images, or, when
 * "brevanebutton" is off, the add glyph drawn at the bar's height. A button
 * taller than the bar sticks out above it by the difference; a smaller one is
 * centred on it. updateSettings() rebuilds the button, so a changed
 * preference takes effect without a second button.
 */
class BVTabViewBaseController : public platform::TabBarController {
    Q_OBJECT
public:
    explicit BVTabViewBaseController(QObject *parent = nullptr);

    QPushButton *button() const { return m_button; }
    void addCenterButtonWithImage(const QPixmap &normal, const QPixmap &highlight);
    // Adds the centre button with the application's button images.
    void willAppearIn(platform::NavigationController *ignored = nullptr);
    virtual void buttonClicked() {}
    // Every tab's top screen updates itself, then the button is rebuilt.
    virtual void updateSettings();
Q_SIGNALS:
    // At the start of updateSettings(), before the screens re-read (the
    // application re-applies its theme here).
    void willUpdateSettings();

public:
    void showTabBar(bool show);
    QRect getTabBarFrame();
    platform::ViewController *getViewControllerAtIndex(int index) const;
    platform::ViewController *getCurrentViewController() const;
    platform::NavigationController *getCurrentNavController() const;

    // The application's button image ("iCloudButton.png" and its selected
    // form from the resources, else drawn).
    static QPixmap productButtonImage(bool highlighted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void viewDidAppear(bool animated) override;

private:
    void placeButton();

    QPointer<QPushButton> m_button;
};
