/*
 * Adds a centre button over a tab controller's tab bar, keeps it in place, and finds the screens
 * shown in each tab. `willAppearIn` builds the button from bundled or drawn images, or from an
 * icon-font glyph on a tinted disc when the button preference is off; its clicks go to
 * `buttonClicked`. The event filter on the view and `viewDidAppear` call `placeButton` again, so
 * the button follows the tab bar frame. `updateSettings` passes the settings to each tab's
 * content, then destroys and rebuilds the button, so a changed preference takes effect.
 */
#include "BVTabViewBaseController.h"

#include "vocabulary/BVTabContent.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>

using platform::NavigationController;
using platform::ViewController;

namespace {
// Code point drawn through IconFont for the glyph button and the drawn badge.
constexpr char32_t kAddGlyph = 0xF489;
}

BVTabViewBaseController::BVTabViewBaseController(QObject *parent) : TabBarController(parent) {}

// A bundled image wins; the drawn badge is used only when none loads.
QPixmap BVTabViewBaseController::productButtonImage(bool highlighted)
{
    const QString file = platform::Bundle::pathForResource(highlighted ? QStringLiteral("iCloudButton_selected.png")
                                                                       : QStringLiteral("iCloudButton.png"));
    QPixmap image;
    if (!file.isEmpty() && image.load(file))
        return image;
    // Drawn: a round tinted badge with the add glyph, a little taller than the bar.
    const int side = 64;
    // A 64-unit badge drawn into 128 pixels at ratio 2, so all drawing coordinates below are in
    // the 64-unit space.
    QPixmap pix(side * 2, side * 2);
    pix.setDevicePixelRatio(2);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QColor base = platform::Application::shared().tintColor();
    if (highlighted)
        base = base.darker(125);
    QLinearGradient g(0, 0, 0, side);
    g.setColorAt(0, base.lighter(118));
    g.setColorAt(1, base);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(g);
    // The 3-unit inset keeps the 3-wide white pen inside the pixmap.
    p.drawEllipse(QRectF(3, 3, side - 6, side - 6));
    // The glyph fills the 40×40 centre, 12 units in from each edge.
    p.drawPixmap(QRect(12, 12, side - 24, side - 24),
                 platform::IconFont::image(kAddGlyph, 36, Qt::white, QSize(40, 40)));
    return pix;
}

void BVTabViewBaseController::willAppearIn(NavigationController *)
{
    addCenterButtonWithImage(productButtonImage(false), productButtonImage(true));
}

void BVTabViewBaseController::addCenterButtonWithImage(const QPixmap &normal, const QPixmap &highlight)
{
    QWidget *host = view();
    host->installEventFilter(this);
    auto *button = new QPushButton(host);
    button->setObjectName(QStringLiteral("centerButton"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(platform::L("Add"));
    QPixmap n = normal;
    QPixmap h = highlight;
    const int barHeight = platform::TabBar::barHeight();
    // With the preference off, the given images are replaced by glyph images. For example, a bar
    // height of 49 gives a 53×49 image with a 41-point glyph.
    const bool glyph = !platform::UserDefaults::standard().boolForKey(Pref::BrevaneButton);
    if (glyph) {
        const QSize size(barHeight + 4, barHeight);
        n = platform::IconFont::image(kAddGlyph, barHeight - 8, Qt::white, size);
        QColor pressed = platform::Theme::current().color(platform::Theme::Color::OnTint);
        pressed.setAlpha(200);
        h = platform::IconFont::image(kAddGlyph, barHeight - 8, pressed, size);
    }
    button->setProperty("glyph", glyph);
    // The button takes the image's logical size, not its pixel size.
    const QSize size = n.deviceIndependentSize().toSize();
    button->setFixedSize(size);
    button->setIcon(QIcon(n));
    button->setIconSize(size);
    // The glyph is white: it sits on a tinted disc so it shows on a light bar.
    const int radius = qMin(size.width(), size.height()) / 2;
    platform::Theme::applyStyleSheet(
        button,
        glyph ? QStringLiteral("QPushButton{border:none;border-radius:%1px;background:@tint;}").arg(radius)
              : QStringLiteral("QPushButton{border:none;background:transparent;}"));
    // Only the image form swaps icons while pressed; the glyph form keeps one icon.
    if (!glyph) {
        // The highlighted image while pressed.
        connect(button, &QPushButton::pressed, button, [button, h] { button->setIcon(QIcon(h)); });
        connect(button, &QPushButton::released, button, [button, n] { button->setIcon(QIcon(n)); });
    }
    connect(button, &QPushButton::clicked, this, [this] { buttonClicked(); });
    m_button = button;
    placeButton();
    button->show();
    button->raise();
}

void BVTabViewBaseController::placeButton()
{
    if (!m_button)
        return;
    const QRect bar = tabBarFrame();
    // An empty bar frame hides the button.
    m_button->setVisible(!bar.isEmpty());
    // A button taller than the bar is raised by half the difference, so its bottom meets the bar's
    // bottom. A 64-high button on a 49-high bar moves up 7.
    const int d = m_button->height() - bar.height();
    QPoint centre = bar.center();
    if (d >= 0)
        centre.ry() -= d / 2;
    m_button->move(centre.x() - m_button->width() / 2 + 1, centre.y() - m_button->height() / 2 + 1);
}

bool BVTabViewBaseController::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes and relayouts of the view move the button with the bar.
    if (isViewLoaded() && watched == view() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeButton();
    return TabBarController::eventFilter(watched, event);
}

void BVTabViewBaseController::viewDidAppear(bool animated)
{
    TabBarController::viewDidAppear(animated);
    // The desktop has no bottom safe area, so the button needs no extra lift.
    placeButton();
}

void BVTabViewBaseController::updateSettings()
{
    Q_EMIT willUpdateSettings();
    // Only tabs whose top screen is a BVTabContent receive the settings.
    for (int i = 0; i < viewControllers().size(); ++i)
        if (auto *content = dynamic_cast<BVTabContent *>(getViewControllerAtIndex(i)))
            content->updateSettings();
    if (m_button) {
        // The old button's connections are cut and the button is deleted before `willAppearIn`
        // builds a new one.
        m_button->disconnect();
        m_button->hide();
        delete m_button.data();
    }
    willAppearIn(nullptr);
}

void BVTabViewBaseController::showTabBar(bool show)
{
    setTabBarHidden(!show);
    // The button is hidden and shown together with the bar.
    if (m_button)
        m_button->setVisible(show);
}

QRect BVTabViewBaseController::getTabBarFrame() { return tabBarFrame(); }

ViewController *BVTabViewBaseController::getViewControllerAtIndex(int index) const
{
    // `value()` returns null for an index out of range; for a navigation tab, its top screen is
    // returned.
    ViewController *vc = viewControllers().value(index);
    if (auto *nav = qobject_cast<NavigationController *>(vc))
        return nav->topViewController();
    return vc;
}

ViewController *BVTabViewBaseController::getCurrentViewController() const
{
    return getViewControllerAtIndex(selectedIndex());
}

NavigationController *BVTabViewBaseController::getCurrentNavController() const
{
    // Null when the selected tab is not a navigation controller.
    return qobject_cast<NavigationController *>(selectedViewController());
}
