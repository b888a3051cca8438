// The coordinator's progress overlay: one overlay at a time, its look, the
// grace time of window overlays, tap to cancel, and the waiting words.
#include "BVDelegate.h"

#include "components/fileaccess/TimedFileAccess.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"

#include <cstdlib>

using platform::Dispatch;
using platform::L;
using platform::RunLoop;

namespace {

// The fixed look of every overlay; an overlay without a title is only a dark spinner.
void applyLook(ProgressHUD *hud, const QString &title)
{
    // A titled overlay gets a dark translucent panel (alpha 178) with a white spinner. An untitled
    // one gets a transparent panel with a black spinner at alpha 191.
    hud->setMode(ProgressHUD::Mode::Indeterminate);
    hud->setContentColor(Qt::white);
    if (title.isEmpty()) {
        hud->setColor(QColor(255, 255, 255, 0));
        hud->setActivityIndicatorColor(QColor(0, 0, 0, 191));
    } else {
        hud->setColor(QColor(0, 0, 0, 178));
        hud->setActivityIndicatorColor(Qt::white);
    }
}

} // namespace

void BVDelegate::attachHudGesture(bool cancel)
{
    // deleteLater, because this may run from inside the old gesture's own callback.
    if (m_hudGesture)
        m_hudGesture->deleteLater();
    m_hudGesture = nullptr;
    if (!m_hud || !cancel)
        return;
    // A cancelable overlay with no details gets the "Tap to cancel" hint.
    if (m_hud->detailsLabelText().isEmpty())
        m_hud->setDetailsLabelText(L("Tap to cancel"));
    m_hudGesture =
        new platform::TapGestureRecognizer(m_hud, [this](platform::GestureRecognizer *) { hudWasCancelled(); });
}

void BVDelegate::showHUD(QWidget *view, const QString &title, const QString &detail, bool cancel, double graceTime)
{
    // Cleared on every call, even when an overlay is already up.
    m_hudCanceled = false;
    // Only the caller that turns the flag on builds an overlay; later calls return until hideHUD
    // clears it.
    if (m_hudActive.exchange(true))
        return; // an overlay that is up keeps its texts
    QPointer<QWidget> target(view);
    const bool withView = view != nullptr;
    Dispatch::runOnMain([this, target, withView, title, detail, cancel, graceTime] {
        // hideHUD may have cleared the flag before this block ran, and then no overlay is built.
        if (m_hud || !m_hudActive)
            return;
        QWidget *parent = withView ? target.data() : mainWindow();
        if (!parent) {
            // Gives up the claim, so a later showHUD can try again.
            m_hudActive = false;
            return;
        }
        auto *hud = new ProgressHUD(parent);
        applyLook(hud, title);
        hud->setLabelText(title);
        hud->setGraceTime(graceTime);
        hud->setDetailsLabelText(detail);
        m_hud = hud;
        attachHudGesture(cancel);
        hud->setTaskInProgress(true);
        hud->setRemoveFromSuperViewOnHide(true);
        // An overlay over a given view shows at once; a window overlay follows the grace rule.
        if (withView)
            hud->show(true);
        else
            hud->showWithGraceRule(graceTime);
    });
}

void BVDelegate::setHUDTitle(const QString &title, const QString &detail, bool cancel)
{
    // Changes nothing if no overlay has been built yet.
    Dispatch::main([this, title, detail, cancel] {
        if (!m_hud)
            return;
        m_hud->setLabelText(title);
        m_hud->setDetailsLabelText(detail);
        applyLook(m_hud, title);
        attachHudGesture(cancel);
    });
    // On the main thread, the run loop briefly spins so the new texts can be drawn before the
    // caller continues.
    if (Dispatch::isMainThread())
        RunLoop::runMain(0.005);
}

namespace {
// Whether an overlay over `view` or the window is drawn (or fading out); one
// still within its grace time is not.
bool overlayOnScreen(QWidget *view, QWidget *window)
{
    for (QWidget *over : {view, window})
        for (const ProgressHUD *hud : ProgressHUD::allForView(over))
            if (hud->isVisible())
                return true;
    return false;
}

// Ends every interaction block the overlays began.
void acceptInteractionAgain()
{
    auto &app = platform::Application::shared();
    // beginIgnoringInteractionEvents can run more than once per move (startMove and moveStep both
    // call it), so the loop ends every block, not just one.
    while (app.isIgnoringInteractionEvents())
        app.endIgnoringInteractionEvents();
}
} // namespace

void BVDelegate::hideHUD(QWidget *view)
{
    if (m_hud)
        m_hud->setTaskInProgress(false);
    const auto forgetOverlay = [this] {
        m_hud = nullptr;
        m_hudGesture = nullptr;
        m_hudActive = false;
    };
    if (Dispatch::isMainThread() && !overlayOnScreen(view, mainWindow())) {
        // Nothing drawn (none up, or one that never passed its grace time):
        // it goes at once, with no fade to let play and nothing to wait for.
        if (!(view && ProgressHUD::hideAllForView(view, false)))
            ProgressHUD::hideAllForView(mainWindow(), false);
        // Runs on the main thread here, so interaction is restored at once.
        acceptInteractionAgain();
        forgetOverlay();
        return;
    }
    // Otherwise the fade runs on the main thread. QPointer guards against widgets deleted in the
    // meantime, and the window's overlays are hidden only if the view had none.
    QPointer<QWidget> target(view);
    QPointer<QWidget> window(mainWindow());
    const bool withView = view != nullptr;
    Dispatch::main([target, window, withView] {
        if (withView && target && ProgressHUD::hideAllForView(target, true))
            return;
        if (window)
            ProgressHUD::hideAllForView(window, true);
        // Lets the fade advance before the block returns.
        RunLoop::runMain(0.1);
    });
    if (Dispatch::isMainThread())
        RunLoop::runMain(0.05);
    Dispatch::main(acceptInteractionAgain);
    // Forgotten at once, not after the fade, so a following showHUD can build a new overlay while
    // the old one fades.
    forgetOverlay();
}

void BVDelegate::showHUDWithBlock(QWidget *view, const QString &title, const QString &detail, double graceTime,
                                  std::function<void()> cancelBlock)
{
    // Stored before showing, and the overlay is always cancelable.
    m_hudCancelBlock = std::move(cancelBlock);
    showHUD(view, title, detail, true, graceTime);
}

void BVDelegate::setHUDTitleWithBlock(const QString &title, const QString &detail, std::function<void()> cancelBlock)
{
    m_hudCancelBlock = std::move(cancelBlock);
    setHUDTitle(title, detail, true);
}

void BVDelegate::hudWasCancelled()
{
    m_coordinationCanceled = true;
    m_hudCanceled = true;
    // Cancels through TimedFileAccess's static cancel, not through the stored access.
    TimedFileAccess::cancel();
    if (m_hud)
        m_hud->hide(true, 1.0);
    if (m_hudCancelBlock) {
        // Moved out and cleared before it runs, so it runs once, and a block that installs a new
        // block keeps it.
        auto block = std::move(m_hudCancelBlock);
        m_hudCancelBlock = nullptr;
        block();
    }
}

QString BVDelegate::magicWordFor(int randomValue)
{
    static const char *const words[10] = {"A moment please...",
                                          "Patience is moral elasticity.",
                                          "Hold on for a moment...",
                                          "Almost there...",
                                          "Hi, how are you?",
                                          "How's the wether?",
                                          "Patience wins the race.",
                                          "Crunching...",
                                          "Patience will achieve more than force.",
                                          "Patience is the art of hoping."};
    // Maps any int, negatives included, onto 0 to 9; for example -3 gives ((-3 % 10) + 10) % 10 =
    // 7.
    const int n = ((randomValue % 10) + 10) % 10;
    return QString::fromLatin1(words[n]);
}

// Uses std::rand, seeded in initBVDelegate.
QString BVDelegate::getMagicWord() { return magicWordFor(std::rand()); }
