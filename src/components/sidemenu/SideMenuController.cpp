/*
 * Runs a slide-in menu over a content screen. The content fills the container, and a hidden
 * overlay above it holds a frosted snapshot of the content plus the menu panel. Every position
 * change goes through setReveal, which clamps the fraction and lets layout place the panel and
 * fade the backdrop; presentMenu, hideMenu, animateTo and handlePan only choose targets.
 * prepareOverlay takes the snapshot only when opening starts from fully closed. m_visible, not the
 * reveal, decides whether the menu counts as shown for appearance calls, focus and the optional
 * reports.
 */
#include "SideMenuController.h"

#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Theme.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

using platform::GestureRecognizer;
using platform::PanGestureRecognizer;
using platform::Theme;
using platform::ViewController;

namespace {

// A light blur of `source`: blurred, then washed with the theme's frost, like
// frosted glass. The radius keeps a line of text a visible smudge: much more
// and a list's rows (thin text on a plain ground) vanish into the ground.
QPixmap frosted(const QPixmap &source)
{
    // A null pixmap is handed back unchanged.
    if (source.isNull())
        return source;
    QGraphicsScene scene;
    auto *item = scene.addPixmap(source);
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(6);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QPixmap out(source.size());
    // Keeping the source's device pixel ratio gives the output the same logical size as the
    // content it covers.
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    scene.render(&p, QRectF(), QRectF(0, 0, source.width(), source.height()));
    // The frost colour is painted over the whole blurred picture; its transparency decides how
    // much of the blur shows through.
    p.fillRect(out.rect(), Theme::current().color(Theme::Color::Frost));
    return out;
}

// Catches taps on the blurred part of the overlay.
class Backdrop : public QLabel {
public:
    Backdrop(QWidget *parent, std::function<void()> tapped) : QLabel(parent), m_tapped(std::move(tapped)) {}

protected:
    // Any release on the label counts as a tap. The menu panel is created later as a sibling and
    // lies above it, so releases on the panel do not arrive here.
    void mouseReleaseEvent(QMouseEvent *) override { m_tapped(); }

private:
    std::function<void()> m_tapped;
};

} // namespace

SideMenuController::SideMenuController(ViewController *content, ViewController *menu, QObject *parent)
    : ViewController(parent), m_content(content), m_menu(menu)
{
    // Both screens are made children of the container, which also forwards appearance to them.
    addChildViewController(content);
    if (menu)
        addChildViewController(menu);
}

QWidget *SideMenuController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("sideMenuContainer"));
    QWidget *content = m_content->view();
    // The content view is moved into the container and stays below the overlay, which is created
    // after it.
    content->setParent(view);
    content->show();
    m_overlay = new QWidget(view);
    m_overlay->setObjectName(QStringLiteral("sideMenuOverlay"));
    m_backdrop = new Backdrop(m_overlay, [this] { hideMenu(true); });
    m_backdrop->setScaledContents(true);
    m_menuPanel = new QWidget(m_overlay);
    m_menuPanel->setObjectName(QStringLiteral("sideMenuPanel"));
    m_menuPanel->setAttribute(Qt::WA_StyledBackground);
    auto *shadow = new QGraphicsDropShadowEffect(m_menuPanel);
    shadow->setBlurRadius(24);
    shadow->setOffset(2, 0);
    shadow->setColor(Theme::current().color(Theme::Color::Shadow));
    m_menuPanel->setGraphicsEffect(shadow);
    auto *panelLayout = new QVBoxLayout(m_menuPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    if (m_menu)
        panelLayout->addWidget(m_menu->view());
    // The overlay stays hidden until prepareOverlay shows it; hideMenu hides it again when a close
    // finishes.
    m_overlay->hide();
    view->installEventFilter(this);
    // The pan is attached to the overlay, so it acts only while the menu is at least partly shown;
    // opening pans reach this code from the owner through handlePan.
    auto *pan = new PanGestureRecognizer(
        m_overlay, [this](GestureRecognizer *g) { handlePan(static_cast<PanGestureRecognizer *>(g)); });
    pan->setCancelsTouchesInView(true);
    return view;
}

bool SideMenuController::eventFilter(QObject *watched, QEvent *event)
{
    // Every resize lays out the content, overlay and panel again at the current reveal.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize)
        layout();
    // Esc closes an open menu (before the window takes it for "back"); the
    // keys of the menu and of the content reach the container's view last.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::KeyPress && m_visible &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        hideMenu(true);
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void SideMenuController::setMenuViewController(ViewController *menu)
{
    if (menu == m_menu)
        return;
    // The old menu is deleted only when this container owns it; a menu reparented elsewhere is
    // left alone.
    if (m_menu && m_menu->parent() == this)
        m_menu->deleteLater();
    m_menu = menu;
    if (!menu)
        return;
    addChildViewController(menu);
    if (m_menuPanel)
        m_menuPanel->layout()->addWidget(menu->view());
}

QList<ViewController *> SideMenuController::appearanceChildren() const
{
    QList<ViewController *> out{m_content};
    // The menu joins appearance forwarding only while it counts as shown.
    if (m_visible && m_menu)
        out.append(m_menu);
    return out;
}

int SideMenuController::menuWidth() const
{
    // Width is 80% of the overlay, capped at 320. A 375-wide overlay gives 300 and a 500-wide one
    // gives 320; before the overlay exists 320 is used, which gives 256.
    const int w = m_overlay ? m_overlay->width() : 320;
    return qMin(320, int(w * 0.8));
}

void SideMenuController::layout()
{
    QWidget *v = view();
    m_content->view()->setGeometry(v->rect());
    m_overlay->setGeometry(v->rect());
    const int w = menuWidth();
    // The panel slides from fully off-screen on the left to x = 0. With w = 300 and reveal 0.5, x
    // = -300 + 150 = -150.
    const int x = -w + int(std::lround(m_reveal * w));
    m_menuPanel->setGeometry(x, 0, w, v->height());
    m_backdrop->setGeometry(v->rect());
    // The opacity effect, added by prepareOverlay, fades the backdrop in step with the reveal.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_backdrop->graphicsEffect()))
        effect->setOpacity(m_reveal);
}

void SideMenuController::prepareOverlay()
{
    // Forces the view to load so the overlay and backdrop exist.
    view();
    QWidget *content = m_content->view();
    m_overlay->setGeometry(view()->rect());
    // The content is grabbed as it looks now, so the blurred picture stays a still image until the
    // next opening from closed.
    m_backdrop->setPixmap(frosted(content->grab()));
    if (!m_backdrop->graphicsEffect())
        m_backdrop->setGraphicsEffect(new QGraphicsOpacityEffect(m_backdrop));
    Theme::applyStyleSheet(m_menuPanel, QStringLiteral("#sideMenuPanel{background:@secondaryBackground;}"));
    m_overlay->raise();
    m_overlay->show();
}

void SideMenuController::setReveal(double reveal)
{
    m_reveal = qBound(0.0, reveal, 1.0);
    layout();
}

void SideMenuController::animateTo(double target, std::function<void()> done)
{
    // A running animation is stopped first so two animations never drive the reveal at once;
    // DeleteWhenStopped then frees it.
    if (m_animation)
        m_animation->stop();
    // With animations turned off, the end state is set and done runs at once.
    if (!platform::Application::shared().animationsEnabled()) {
        setReveal(target);
        done();
        return;
    }
    m_animation = new QVariantAnimation(this);
    // The duration scales with the distance left: 250 ms for a full swing, plus 1 so it is never
    // zero. Going from 0.4 to 1.0 gives 151 ms.
    m_animation->setDuration(int(250 * std::abs(target - m_reveal)) + 1);
    m_animation->setStartValue(m_reveal);
    m_animation->setEndValue(target);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setReveal(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this, done] {
        // The pointer is cleared before done runs, so done can start a new animation without
        // trying to stop this finished one.
        m_animation = nullptr;
        done();
    });
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SideMenuController::presentMenu(bool animated)
{
    if (!m_menu)
        return;
    // Only a change from closed to open fires the will/did reports and the appearance calls.
    // Calling again while open only finishes the slide to 1.
    const bool appearing = !m_visible;
    if (appearing) {
        if (willShowMenu)
            willShowMenu();
        // A pan that already revealed part of the menu has prepared the overlay, so the snapshot
        // is not taken again.
        if (m_reveal == 0)
            prepareOverlay();
        m_visible = true;
        if (isOnScreen())
            m_menu->beginAppearanceTransition(true, animated);
    }
    if (appearing && isViewLoaded()) {
        // The keyboard goes into the menu, and back to where it was after.
        m_focusBeforeMenu = view()->window()->focusWidget();
        // Focus that is already inside the panel stays there. Otherwise the panel takes focus,
        // then passes it to its first visible, enabled, tab-focusable descendant.
        if (!m_menuPanel->isAncestorOf(m_focusBeforeMenu)) {
            m_menuPanel->setFocusPolicy(Qt::StrongFocus);
            m_menuPanel->setFocus(Qt::OtherFocusReason);
            for (QWidget *w : m_menuPanel->findChildren<QWidget *>())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(m_menuPanel) && w->isEnabled()) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
        }
    }
    auto done = [this, appearing] {
        if (appearing && isOnScreen())
            m_menu->endAppearanceTransition();
        if (appearing && didShowMenu)
            didShowMenu();
    };
    if (animated)
        animateTo(1.0, done);
    else {
        setReveal(1.0);
        done();
    }
}

void SideMenuController::hideMenu(bool animated)
{
    // Nothing happens when the menu is closed and fully slid out. A pan that moved the menu
    // without opening it still gets slid back and the overlay hidden.
    if (!m_visible && m_reveal == 0)
        return;
    const bool wasVisible = m_visible;
    if (wasVisible) {
        if (willHideMenu)
            willHideMenu();
        m_visible = false;
        // The menu gets a disappearing transition only if it had appeared, e.g. not when it was
        // opened while the container was off screen.
        if (m_menu && m_menu->appearanceState() != Appearance::Disappeared)
            m_menu->beginAppearanceTransition(false, animated);
    }
    // Focus goes back before the slide starts, and only if the saved widget still exists and is
    // visible.
    if (wasVisible && m_focusBeforeMenu && m_focusBeforeMenu->isVisible())
        m_focusBeforeMenu->setFocus(Qt::OtherFocusReason);
    auto done = [this, wasVisible] {
        m_overlay->hide();
        if (wasVisible && m_menu)
            m_menu->endAppearanceTransition();
        if (wasVisible && didHideMenu)
            didHideMenu();
    };
    if (animated)
        animateTo(0.0, done);
    else {
        setReveal(0.0);
        done();
    }
}

void SideMenuController::handlePan(PanGestureRecognizer *pan)
{
    if (!m_panEnabled || !m_menu)
        return;
    if (didRecognizePan)
        didRecognizePan(pan);
    switch (pan->state()) {
    case GestureRecognizer::State::Began:
        // When the drag starts from closed, the snapshot is taken before the panel moves.
        if (m_reveal == 0)
            prepareOverlay();
        m_panStartReveal = m_reveal;
        break;
    case GestureRecognizer::State::Changed:
        // The reveal follows the finger from where the pan began: starting at 0, a drag of 150 px
        // on a 300-wide menu gives 0.5.
        setReveal(m_panStartReveal + double(pan->translation().x()) / menuWidth());
        break;
    case GestureRecognizer::State::Ended:
    case GestureRecognizer::State::Cancelled: {
        // A flick decides; otherwise the nearer end wins.
        const double v = pan->velocityX();
        // Above 600 px/s the direction decides, even against the position: reveal 0.9 with v =
        // -800 closes. Slower, the halfway mark decides: reveal 0.6 with v = 200 opens.
        const bool open = std::abs(v) > 600 ? v > 0 : m_reveal > 0.5;
        if (open)
            presentMenu(true);
        else
            hideMenu(true);
        break;
    }
    default: break;
    }
}
