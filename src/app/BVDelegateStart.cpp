// The coordinator: start-up and documents handed in by other applications.

#include "BVDelegate.h"

#include "BVTabViewBaseController.h"
#include "icloud/RBiCloud.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/PreferenceKeys.h"

#include "components/passcode/PasscodeLock.h"
#include "components/sidemenu/SideMenuController.h"
#include "platform/foundation/Dispatch.h"

#include "platform/foundation/SecurityScope.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DocumentBrowserViewController.h"

#include <QAbstractButton>
#include <QFileInfo>

using platform::Dispatch;
using platform::UserDefaults;
using platform::ViewController;

// The pending URL is taken and cleared first, so a later call does not send it again.
void BVDelegate::continueStart(QObject *sender)
{
    const QUrl url = m_sendURL;
    m_sendURL.clear();
    if (!url.isEmpty()) {
        Q_EMIT documentHandedIn(url);
        sendFromApp(m_controller, url);
    } else {
        Q_EMIT activatedFromHome();
        activateFromSpringboard(sender);
    }
}

void BVDelegate::sendFromApp(ViewController *screen, const QUrl &url)
{
    // The top screen is looked up only when a screen was passed; a null screen ends the call after
    // the overlay is hidden.
    ViewController *top = screen ? getTopMostViewController() : nullptr;
    hideHUD(nullptr);
    // Behind the lock screen the document waits: the unlock continues the start.
    if (PasscodeLock::shared().isLocked()) {
        m_sendURL = url;
        return;
    }
    if (!top || !m_controller)
        return;
    // The root controller or a tab controller can start the activity directly.
    if (top == m_controller || qobject_cast<BVTabViewBaseController *>(top)) {
        doStartActivity(top, url);
        return;
    }
    // A side menu is closed first and then starts the activity itself.
    if (auto *side = qobject_cast<SideMenuController *>(top)) {
        if (side->isMenuVisible())
            side->hideMenu(true);
        doStartActivity(side, url);
        return;
    }
    // Any other presented screen is dismissed, and the activity starts from the root controller
    // afterwards.
    QPointer<ViewController> shown(top);
    top->dismiss(true, [this, url, shown] { doStartActivity(m_controller, url); });
}

void BVDelegate::doStartActivity(QObject *sender, const QUrl &url)
{
    // Tab 1 is chosen only when the cloud is available and the send-to-cloud preference is on;
    // otherwise tab 0.
    const int tab = RBiCloud::sharedCloud()->checkCloudAvailability() &&
                            UserDefaults::standard().boolForKey(Pref::SendToICloud)
                        ? 1
                        : 0;
    // The overlay is shown on the main queue, and the read starts 0.05 s later.
    checkDownload(url, QString(), true);
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    Dispatch::main([this, name] { showHUD(nullptr, QStringLiteral("Open"), name, false, 0.0); });
    Dispatch::after(0.05, [this, sender, url, tab] {
        coordReadFileAction(
            sender, url, ReadingWithoutChanges,
            [this, tab](const QUrl &readUrl) {
                // If the security scope cannot be opened, the overlay is hidden and nothing is
                // opened.
                if (!platform::SecurityScope::startAccessing(readUrl.toLocalFile())) {
                    Dispatch::main([this] { hideHUD(nullptr); });
                    platform::SecurityScope::stopAccessing(readUrl.toLocalFile());
                    return;
                }
                Dispatch::main([this, tab, readUrl] {
                    hideHUD(nullptr);
                    // A root that is not a tab controller opens nothing; the overlay is already
                    // hidden by then.
                    auto *tabs = qobject_cast<BVTabViewBaseController *>(m_controller.data());
                    if (!tabs)
                        return;
                    setTableSender(dynamic_cast<BVTableSender *>(tabs->getCurrentViewController()));
                    tabs->setSelectedIndex(tab);
                    BVTableSender *browser = tableSender();
                    // With the swap preference on, a handed-in file opens the share sheet instead
                    // of the editor.
                    if (UserDefaults::standard().boolForKey(Pref::SwapLongpress))
                        showActivityViewController(browser ? browser->senderScreen() : nullptr, readUrl);
                    else if (browser)
                        browser->editFile(readUrl, -1, true);
                    // The scope is released after the sheet or editor has been started.
                    platform::SecurityScope::stopAccessing(readUrl.toLocalFile());
                });
            },
            [this](const platform::Error &error) {
                if (error)
                    Dispatch::main([this] { hideHUD(nullptr); });
            });
    });
}

void BVDelegate::pressCenterButton()
{
    // The pressed look is shown for 0.1 s of main-loop time before the click fires; nothing
    // happens unless the activity item is a button.
    auto *button = qobject_cast<QAbstractButton *>(m_activityItem.data());
    if (!button)
        return;
    button->setDown(true);
    platform::RunLoop::runMain(0.1);
    button->setDown(false);
    button->click();
}

void BVDelegate::activateFromSpringboard(QObject *)
{
    // The preference must be on and a controller must exist.
    if (!UserDefaults::standard().boolForKey(Pref::ShowPicker) || !m_controller)
        return;
    // A running task keeps its overlay up: leave it alone.
    if (m_hudActive)
        return;
    // With nothing presented, there is nothing to act on.
    ViewController *presented = m_controller->presentedViewController();
    if (!presented)
        return;
    // A document browser stays up; any other presented screen is dismissed before the button is
    // pressed.
    if (qobject_cast<platform::DocumentBrowserViewController *>(presented)) {
        hideHUD(nullptr);
        pressCenterButton();
        return;
    }
    presented->dismiss(true, [this] {
        hideHUD(nullptr);
        pressCenterButton();
    });
}
