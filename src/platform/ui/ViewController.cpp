/*
 * Screen controllers are QObjects whose parent chain forms the controller hierarchy, and each
 * creates its view lazily in view() through loadView() and then viewDidLoad(). Presenting and
 * dismissing are always forwarded to the root of that chain, which keeps one presented controller
 * in m_presented. That controller's view goes into a PresentationLayer over the window, takes the
 * keyboard focus and fades in. dismiss() fades the layer out, and finishDismissal() removes it,
 * gives back the earlier focus and deletes targets that have no parent. Appearance callbacks run
 * through a begin/end state machine that ignores repeated requests and recurses into
 * appearanceChildren().
 */
#include "ViewController.h"

#include <QApplication>

#include "Application.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "TabBarController.h"
#include "TabBarItem.h"
#include "Window.h"
#include "internal/PresentationLayer.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace platform {

namespace {

// Fades `widget` in or out, then runs `done`; without animation runs `done` at once.
void fade(QWidget *widget, bool in, bool animated, std::function<void()> done)
{
    // Without animation `done` runs synchronously, so the end callbacks and the completion have
    // already run when present() or dismiss() returns.
    if (!animated || !Application::shared().animationsEnabled()) {
        done();
        return;
    }
    // The effect belongs to the widget; setGraphicsEffect(nullptr) in the finished handler removes
    // it again.
    auto *effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    auto *anim = new QPropertyAnimation(effect, "opacity", widget);
    anim->setDuration(Application::shared().transitionDuration());
    anim->setStartValue(in ? 0.0 : 1.0);
    anim->setEndValue(in ? 1.0 : 0.0);
    QObject::connect(anim, &QPropertyAnimation::finished, widget, [widget, done = std::move(done)] {
        widget->setGraphicsEffect(nullptr);
        done();
    });
    // The animation is parented to the widget and deletes itself when stopped, so nothing has to
    // free it.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

bool presenterDisappears(ViewController::PresentationStyle style)
{
    // Only a full-screen presentation hides the presenter, so only then does the presenter get
    // disappear and appear callbacks.
    return style == ViewController::PresentationStyle::FullScreen;
}

} // namespace

ViewController::ViewController(QObject *parent) : QObject(parent) {}

ViewController::~ViewController()
{
    // The presented controller and the layer are deleted later; the view is deleted only while the
    // guard still points at it, since Qt may have destroyed it already.
    if (m_presented)
        m_presented->deleteLater();
    if (m_viewGuard)
        delete m_viewGuard.data();
    if (m_layer)
        m_layer->deleteLater();
}

QWidget *ViewController::view()
{
    if (!m_view) {
        m_view = loadView();
        // The guard is cleared by Qt if the view is destroyed, which later code uses to know
        // whether the view still exists.
        m_viewGuard = m_view;
        // Runs after m_view is set, so view() called inside viewDidLoad() returns the same widget
        // instead of loading again.
        viewDidLoad();
    }
    return m_view;
}

QWidget *ViewController::loadView() { return new QWidget; }

void ViewController::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    // With a bar titled "Untitled", renaming the screen from "Untitled" to "Report" renames the
    // bar too; a bar titled "Settings" stays.
    const QString before = std::exchange(m_title, title);
    // The bar follows the screen's title (a document saved under a new
    // name), unless the screen gave its bar a title of its own.
    if (m_navigationItem && (m_navigationItem->title().isEmpty() || m_navigationItem->title() == before))
        m_navigationItem->setTitle(title);
    Q_EMIT titleChanged(title);
}

NavigationItem *ViewController::navigationItem()
{
    if (!m_navigationItem) {
        m_navigationItem = new NavigationItem(this);
        // Created on first use, owned by the controller and seeded with the current title.
        m_navigationItem->setTitle(m_title);
    }
    return m_navigationItem;
}

TabBarItem *ViewController::tabBarItem()
{
    if (!m_tabBarItem) {
        m_tabBarItem = new TabBarItem(this);
        // Seeded once; setTitle() later does not update the tab item.
        m_tabBarItem->setTitle(m_title);
    }
    return m_tabBarItem;
}

// A QObject parent that is not a ViewController gives nullptr here.
ViewController *ViewController::parentViewController() const { return qobject_cast<ViewController *>(parent()); }

QList<ViewController *> ViewController::childViewControllers() const
{
    return findChildren<ViewController *>(QString(), Qt::FindDirectChildrenOnly);
}

void ViewController::addChildViewController(ViewController *child)
{
    // setParent() also removes the child from any earlier parent's children.
    if (child && child->parent() != this)
        child->setParent(this);
}

void ViewController::removeFromParentViewController()
{
    // Detaches only from a controller parent; any other QObject parent is kept.
    if (parentViewController())
        setParent(nullptr);
}

NavigationController *ViewController::navigationController() const
{
    // Walks every QObject ancestor, nearest first, so the innermost navigation controller wins.
    for (QObject *p = parent(); p; p = p->parent())
        if (auto *nav = qobject_cast<NavigationController *>(p))
            return nav;
    return nullptr;
}

TabBarController *ViewController::tabBarController() const
{
    for (QObject *p = parent(); p; p = p->parent())
        if (auto *tab = qobject_cast<TabBarController *>(p))
            return tab;
    return nullptr;
}

Window *ViewController::window() const
{
    // Does not load the view; before it exists there is no window. A top-level widget that is not
    // a Window also gives nullptr.
    if (!m_view)
        return nullptr;
    return qobject_cast<Window *>(m_view->window());
}

ViewController *ViewController::topPresentedViewController()
{
    ViewController *vc = this;
    // Follows the chain of presented controllers to its last link.
    while (vc->m_presented)
        vc = vc->m_presented;
    return vc;
}

bool ViewController::isContentDrawnWithPresented() const
{
    // True only when this screen, every appearance child (recursively) and the whole presented
    // chain have drawn their content.
    if (!isContentDrawn())
        return false;
    const QList<ViewController *> children = appearanceChildren();
    for (const ViewController *child : children)
        if (child && !child->isContentDrawnWithPresented())
            return false;
    return !m_presented || m_presented->isContentDrawnWithPresented();
}

ViewController *ViewController::presentationHost()
{
    ViewController *host = this;
    // The root of the parent chain, where presentations are held.
    while (ViewController *parent = host->parentViewController())
        host = parent;
    return host;
}

ViewController *ViewController::presentedViewController() const
{
    if (m_presented)
        return m_presented;
    ViewController *parent = parentViewController();
    // Asks ancestors when this controller presents nothing, so a child inside a container reports
    // what the root presents.
    return parent ? parent->presentedViewController() : nullptr;
}

bool ViewController::present(ViewController *controller, bool animated, Completion completion)
{
    if (!controller || controller == this)
        return false;
    ViewController *host = presentationHost();
    // Only the root keeps m_presented, so a child's request is passed up.
    if (host != this)
        return host->present(controller, animated, std::move(completion));
    // One presentation at a time: a second is refused with a warning and its completion never
    // runs.
    if (m_presented) {
        qWarning("platform: %s already presents a screen; presentation of %s refused", metaObject()->className(),
                 controller->metaObject()->className());
        return false;
    }
    Window *win = window();
    // The key window serves when this controller's view is not loaded or not inside a Window.
    if (!win)
        win = Application::shared().keyWindow();
    if (!win) {
        qWarning("platform: no window to present %s on", controller->metaObject()->className());
        return false;
    }
    m_presented = controller;
    controller->m_presenting = this;
    // Every transition is a cross-dissolve on the desktop; a vertical cover
    // would only move a window-sized picture over the same window.
    QWidget *view = controller->view();
    auto *layer = new PresentationLayer(win, controller, view);
    controller->m_layer = layer;
    layer->raise();
    layer->show();
    // The keyboard goes with the person's eyes: into the presented screen
    // (its first control that takes the focus), and back where it was when
    // the screen goes.
    // The window's own focus (it may not be the active window just now).
    controller->m_focusBefore = win->focusWidget();
    // Focus already inside the layer (set while the view loaded) is left there. Otherwise the
    // choice is initialFocusWidget(), then the view if it takes tab focus, then the first enabled,
    // visible, tab-focusable descendant; failing all, the layer takes focus so keys leave the
    // covered screen.
    if (!layer->isAncestorOf(win->focusWidget())) {
        QWidget *first = controller->initialFocusWidget();
        if (!first && (view->focusPolicy() & Qt::TabFocus))
            first = view;
        // Iterates an empty list once something is chosen, so the search only runs as a last
        // resort.
        for (QWidget *w : first ? QList<QWidget *>() : view->findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view) && w->isEnabled()) {
                first = w;
                break;
            }
        if (first)
            first->setFocus(Qt::TabFocusReason);
        else {
            layer->setFocusPolicy(Qt::StrongFocus);
            layer->setFocus(Qt::OtherFocusReason);
        }
    }
    // The presenter starts disappearing before the presented screen starts appearing; the fade
    // callback ends both, guarding each with a QPointer because either may be deleted meanwhile.
    const bool coverPresenter = presenterDisappears(controller->modalPresentationStyle());
    if (coverPresenter)
        beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    QPointer<ViewController> self(this);
    QPointer<ViewController> presented(controller);
    fade(layer, true, animated, [self, presented, coverPresenter, completion] {
        if (presented)
            presented->endAppearanceTransition();
        if (self && coverPresenter)
            self->endAppearanceTransition();
        if (completion)
            completion();
    });
    // True as soon as the presentation starts, even while the fade is still running.
    return true;
}

QWidget *ViewController::initialFocusWidget() const
{
    // The first appearance child, in order, that names a widget wins.
    for (const ViewController *child : appearanceChildren())
        if (QWidget *choice = child->initialFocusWidget())
            return choice;
    return nullptr;
}

void ViewController::dismiss(bool animated, Completion completion)
{
    ViewController *host = presentationHost();
    if (host != this) {
        host->dismiss(animated, std::move(completion));
        return;
    }
    ViewController *target = m_presented;
    // Not presenting anything: a presented controller asks its presenter to dismiss it, and
    // otherwise the completion just runs.
    if (!target) {
        if (m_presenting) {
            m_presenting->dismiss(animated, std::move(completion));
        } else if (completion) {
            completion();
        }
        return;
    }
    // A nested presentation goes first, without animation.
    if (target->m_presented)
        target->dismiss(false);
    const bool presenterAppears = presenterDisappears(target->modalPresentationStyle());
    target->beginAppearanceTransition(false, animated);
    if (presenterAppears)
        beginAppearanceTransition(true, animated);
    QWidget *layer = target->m_layer;
    // Without a layer there is nothing to fade, so teardown happens at once.
    if (!layer) {
        finishDismissal(target, presenterAppears, std::move(completion));
        return;
    }
    // Clicks pass through the fading layer to the screen underneath.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QPointer<ViewController> self(this);
    QPointer<ViewController> guardTarget(target);
    fade(layer, false, animated, [self, guardTarget, presenterAppears, completion] {
        // If either controller is gone, the completion still runs but no teardown happens.
        if (self && guardTarget)
            self->finishDismissal(guardTarget, presenterAppears, completion);
        else if (completion)
            completion();
    });
}

void ViewController::finishDismissal(ViewController *target, bool presenterAppears, Completion completion)
{
    QWidget *focus = target->m_layer ? target->m_layer->window()->focusWidget() : QApplication::focusWidget();
    // Focus is read from the layer's window before the layer is hidden. It counts as the presented
    // screen's when nothing has focus or it lies in the layer; only then is it returned, so focus
    // moved elsewhere stays.
    const bool hadKeys = !focus || (target->m_layer && (focus == target->m_layer || target->m_layer->isAncestorOf(focus)));
    if (QWidget *view = target->m_viewGuard) {
        view->hide();
        // Detaching the view keeps it from being deleted along with the layer.
        view->setParent(nullptr);
    }
    if (target->m_layer) {
        target->m_layer->hide();
        target->m_layer->deleteLater();
    }
    target->m_layer = nullptr;
    target->m_presenting = nullptr;
    if (QWidget *back = target->m_focusBefore; back && hadKeys && back->isVisible())
        back->setFocus(Qt::OtherFocusReason);
    // Cleared before the end callbacks, so presentedViewController() gives nullptr inside
    // viewDidDisappear().
    if (m_presented == target)
        m_presented = nullptr;
    target->endAppearanceTransition();
    if (presenterAppears)
        endAppearanceTransition();
    // A target without a QObject parent is deleted; a parented one survives to be presented again.
    if (!target->parent())
        target->deleteLater();
    if (completion)
        completion();
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    // Kept for the matching endAppearanceTransition(), which takes no flag.
    m_lastAnimated = animated;
    if (appearing) {
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        // The view is loaded before viewWillAppear(), so the callback can rely on it.
        view();
        m_appearance = Appearance::Appearing;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    // Children start after this controller, so the parent's will-callback comes first.
    for (ViewController *child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_lastAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_lastAnimated);
    } else {
        // Outside a transition, an end call does nothing, and children are not visited either.
        return;
    }
    for (ViewController *child : appearanceChildren())
        child->endAppearanceTransition();
}

} // namespace platform
