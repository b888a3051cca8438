// The coordinator's long file actions while they run: progress and a Cancel
// button on the overlay, and the question before quitting in the middle.
#include "BVDelegate.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"

using platform::Dispatch;
using platform::L;
using platform::RunLoop;

// Only one run is tracked; a new one replaces any previous run. The HUD is set up on the main
// thread, and only if the run is still alive by then.
std::shared_ptr<BVDelegate::ActionRun> BVDelegate::beginAction(const QString &name)
{
    auto run = std::make_shared<ActionRun>();
    run->name = name;
    {
        std::lock_guard guard(m_actionMutex);
        m_action = run;
    }
    Dispatch::runOnMain([this, weak = std::weak_ptr<ActionRun>(run)] {
        if (!m_hud || weak.expired())
            return;
        m_hud->setMode(ProgressHUD::Mode::Determinate);
        m_hud->setProgress(0);
        // Cancel only sets the run's flag. The action itself has to check run->cancel to stop.
        m_hud->setCancelButton(L("Cancel"), [weak] {
            if (const auto run = weak.lock())
                run->cancel = true;
        });
    });
    return run;
}

void BVDelegate::reportActionProgress(const std::shared_ptr<ActionRun> &run, uint64_t done, uint64_t total)
{
    // For example, 512 of 1024 gives 50. A total of 0 gives 0.
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    // exchange stores the new percent. The HUD is updated only when the percent changes, so
    // repeated reports of 50 post nothing.
    if (run->shownPercent.exchange(percent) == percent)
        return;
    Dispatch::main([this, percent] {
        if (m_hud)
            m_hud->setProgress(percent / 100.0);
    });
}

void BVDelegate::endAction(const std::shared_ptr<ActionRun> &run)
{
    {
        std::lock_guard guard(m_actionMutex);
        // Only the current run is cleared, so an older run ending late does not drop a newer one.
        if (m_action == run)
            m_action.reset();
    }
    Dispatch::main([this] {
        if (m_hud)
            m_hud->setCancelButton(QString(), nullptr);
    });
}

bool BVDelegate::hasRunningAction() const
{
    std::lock_guard guard(m_actionMutex);
    return m_action != nullptr;
}

QString BVDelegate::runningActionName() const
{
    std::lock_guard guard(m_actionMutex);
    return m_action ? m_action->name : QString();
}

void BVDelegate::cancelRunningAction()
{
    std::lock_guard guard(m_actionMutex);
    if (m_action)
        m_action->cancel = true;
}

bool BVDelegate::waitForRunningAction(double seconds)
{
    // 30 seconds gives 600 slices of 0.05 s. The main loop turns in each slice so work posted to
    // the main thread can finish. The result says whether the action ended in time.
    for (int slices = int(seconds / 0.05); hasRunningAction() && slices > 0; --slices)
        RunLoop::runMain(0.05);
    return !hasRunningAction();
}

void BVDelegate::requestQuit(std::function<void()> quit)
{
    if (!hasRunningAction()) {
        quit();
        return;
    }
    const QString message =
        stringWithFormat(L("Quit and stop %@? What it has made so far is removed."), {runningActionName()});
    // A No answer leaves the application running. A Yes cancels, waits up to 30 s, and then quits
    // whether or not the action has stopped.
    askAction(m_controller, message, L("Quit Brevane?"), QStringLiteral("Quit"), true, [this, quit](bool yes) {
        if (!yes)
            return;
        cancelRunningAction();
        // The action removes its partial output as it stops; a stuck one
        // does not keep the application from quitting.
        waitForRunningAction(30);
        quit();
    });
}
