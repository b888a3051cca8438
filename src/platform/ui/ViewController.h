#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

#include <QWidget>

namespace platform {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class Window;

// A screen with the phone's life cycle. Its view is made on first use
// (loadView, then viewDidLoad); will/did appear and disappear are called as
// the screen comes on and goes off the window, and containers pass them on to
// the children they show. A screen presents at most one other screen at a
// time; presenting from a screen that already presents is refused. A child
// screen (inside a container) presents and dismisses through the root of its
// containment chain, and reports that root's presented screen as its own.
//
// Ownership: child screens are QObject children of their container. A
// presented screen that has no QObject parent is deleted (deleteLater) once
// it has been dismissed.
class ViewController : public QObject {
    Q_OBJECT
public:
    enum class PresentationStyle {
        FullScreen,     // covers the window; the presenter disappears
        OverFullScreen, // covers the window; the presenter stays "on screen"
        FormSheet,      // centred panel over a dimmed backdrop (full screen on a phone)
        Popover,        // panel next to popoverSource() (full screen on a phone)
        Alert,          // centred card sized to its content (used by AlertController)
        ActionSheet     // card at the bottom on a phone, popover or centred on a pad
    };
    enum class TransitionStyle {
        CoverVertical,
        CrossDissolve
    };
    enum class Appearance {
        Disappeared,
        Appearing,
        Appeared,
        Disappearing
    };
    using Completion = std::function<void()>;

    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    // The view, loaded on first call.
    QWidget *view();
    bool isViewLoaded() const { return m_view != nullptr; }

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    NavigationItem *navigationItem();
    TabBarItem *tabBarItem();
    QString restorationIdentifier() const { return m_restorationId; }
    void setRestorationIdentifier(const QString &id) { m_restorationId = id; }

    // Containment.
    ViewController *parentViewController() const;
    QList<ViewController *> childViewControllers() const;
    void addChildViewController(ViewController *child);
    void removeFromParentViewController();
    NavigationController *navigationController() const;
    TabBarController *tabBarController() const;
    // The window showing this screen, or none.
    Window *window() const;

    // Presentation.
    PresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(PresentationStyle style) { m_presentationStyle = style; }
    TransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(TransitionStyle style) { m_transitionStyle = style; }
    QWidget *popoverSource() const { return m_popoverSource; }
    void setPopoverSource(QWidget *source) { m_popoverSource = source; }
    QSize preferredContentSize() const { return m_preferredSize; }
    void setPreferredContentSize(const QSize &size) { m_preferredSize = size; }
    // A screen that must be answered (a lock, a required choice): Esc does
    // not dismiss it.
    bool isModalInPresentation() const { return m_modalInPresentation; }
    void setModalInPresentation(bool on) { m_modalInPresentation = on; }

    // Presents `controller` over this screen's window. Answers false (and
    // presents nothing) when this screen already presents one or is not on a
    // window. `completion` runs once the transition has finished.
    bool present(ViewController *controller, bool animated, Completion completion = {});
    // Dismisses the screen this one presents (with everything above it), or,
    // when it presents nothing, asks its presenter to dismiss it.
    void dismiss(bool animated, Completion completion = {});
    ViewController *presentedViewController() const;
    ViewController *presentingViewController() const { return m_presenting; }
    // The last screen of the chain of presentations starting here.
    ViewController *topPresentedViewController();

    Appearance appearanceState() const { return m_appearance; }
    bool isOnScreen() const { return m_appearance == Appearance::Appeared; }

    // Appearance transitions; containers call these for their children.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The child screens shown now (a container's visible children).
    QList<ViewController *> visibleChildViewControllers() const { return appearanceChildren(); }

    // Whether the screen shows what it is for. A screen whose content arrives
    // later (a document drawn on a worker, a page loading) answers false until
    // it has drawn it (or given up), then emits contentDrawn(). Most screens
    // draw at once: the default is true.
    virtual bool isContentDrawn() const { return true; }
    // Whether this screen, the children it shows and the screens presented
    // over it have all drawn their content.
    bool isContentDrawnWithPresented() const;

Q_SIGNALS:
    void titleChanged(const QString &title);
    void contentDrawn();

protected:
    // Makes the view; the default is an empty widget.
    virtual QWidget *loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated); }
    // The children that are on screen while this screen is; they receive the
    // same appearance transitions. The default is none.
    virtual QList<ViewController *> appearanceChildren() const { return {}; }
    // Where the keyboard goes when the screen is presented; the default (none)
    // is a visible child screen's choice, else the first control that takes
    // the focus with Tab.
    virtual QWidget *initialFocusWidget() const;

private:
    ViewController *presentationHost();
    void finishDismissal(ViewController *target, bool presenterAppears, Completion completion);

    QWidget *m_view = nullptr;
    QPointer<QWidget> m_viewGuard;
    QString m_title;
    QString m_restorationId;
    NavigationItem *m_navigationItem = nullptr;
    TabBarItem *m_tabBarItem = nullptr;
    PresentationStyle m_presentationStyle = PresentationStyle::FullScreen;
    TransitionStyle m_transitionStyle = TransitionStyle::CoverVertical;
    QPointer<QWidget> m_popoverSource;
    QSize m_preferredSize;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    QPointer<QWidget> m_layer; // the presentation layer holding this screen's view
    QPointer<QWidget> m_focusBefore; // where the keyboard was before this screen was presented
    Appearance m_appearance = Appearance::Disappeared;
    bool m_lastAnimated = false;
    bool m_modalInPresentation = false;
};

} // namespace platform
