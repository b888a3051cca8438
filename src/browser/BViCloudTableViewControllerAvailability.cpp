// The iCloud browser while the drive has no account: the notice in place of
// the listing, the alerts that announce each change, the bar buttons.
#include "BViCloudTableViewController.h"

#include "icloud/RBiCloud.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CollectionView.h"

#include <QPointer>

QString BViCloudTableViewController::emptyDriveNotice()
{
    return platform::L("The drive is empty.\nTap + below to create or import documents, or the drive button at the "
                       "top left to open documents of other applications.");
}

QString BViCloudTableViewController::signInHint()
{
    return platform::L("iCloud Drive is not available: no account is signed in on this computer.\n"
                       "To sign in, run \u201Cbrevane-cloud signin\u201D in a terminal.");
}

bool BViCloudTableViewController::iCloudAvailable()
{
    return !platform::CloudDrive::shared().identityToken().isEmpty();
}

void BViCloudTableViewController::availabilityChanged(bool available)
{
    if (available == m_prevCloudIsAvailable)
        return;
    m_prevCloudIsAvailable = available;
    if (!available) {
        std::lock_guard storeGuard(m_iCloud->storeLock());
        std::lock_guard guard(listing().lock());
        m_ubiqueFiles.clear();
        m_folderCountsValid = false;
        m_currentFilesMap.clear();
        listing().setCurrentFiles({});
        listing().setSearchFiles({});
    }
    // Without an account no download goes on: nothing waits to open.
    if (!available && m_selectedItemForDownload)
        forgetDownload();
    reloadData();
    updateButtonState(available);
    if (!isRoot() || isSearchController())
        return;
    // The notice of the other state is out of date: it goes by itself.
    if (m_availabilityAlert) {
        if (m_availabilityAlert->presentingViewController())
            m_availabilityAlert->dismiss(false);
        m_availabilityAlert.clear();
    }
    auto *alert = available
        ? new platform::AlertController(
              platform::L("iCloud Available"),
              platform::L("iCloud is available. You can now access your documents at iCloud Drive."),
              platform::AlertController::Style::Alert)
        : new platform::AlertController(platform::L("iCloud Unavailable"),
                                        platform::L("iCloud is not available: no account is signed in on this "
                                                    "computer.\nTo sign in, run \u201Cbrevane-cloud signin\u201D "
                                                    "in a terminal."),
                                        platform::AlertController::Style::Alert);
    alert->addAction(platform::L("OK"), platform::AlertAction::Style::Default);
    if (present(alert, true))
        m_availabilityAlert = alert;
    else
        delete alert; // another alert is up: this one is not shown
    // Back again: the query starts over and its first full update lists.
    if (available)
        m_iCloud->setupiCloudDocumentSyncWithUbiquityContainer();
}

int BViCloudTableViewController::numberOfRows(platform::CollectionView *view, int section)
{
    const bool available = m_prevCloudIsAvailable;
    const int count = available ? BVTableViewController::numberOfRows(view, section) : 0;
    // The notice belongs to the view on screen, list or grid alike.
    if (view == currentView() && m_infoLabel) {
        // Signed out: how to sign in. An empty drive (once its first listing
        // is in): what to do, as an empty local folder says.
        const bool emptyDrive = available && count == 0 && !initializing() && !isSearchController();
        m_infoLabel->setText(available ? emptyDriveNotice() : signInHint());
        if ((available && !emptyDrive) || isSearchController()) {
            m_infoLabel->hide();
        } else {
            if (m_infoLabel->parentWidget() != view)
                m_infoLabel->setParent(view);
            // Below the item count (and the sort bar where it shows), across the view.
            m_infoLabel->setGeometry(0, infoNoticeTop(), view->width(), 80);
            m_infoLabel->show();
            m_infoLabel->raise();
        }
    }
    return count;
}

void BViCloudTableViewController::iCloudAvailabilityDidChange(bool available, const QString &identityToken,
                                                              const QUrl &containerURL)
{
    Q_UNUSED(identityToken);
    Q_UNUSED(containerURL);
    const QPointer<BViCloudTableViewController> self(this);
    platform::Dispatch::main([self, available] {
        if (self && self->isViewLoaded())
            self->updateButtonState(available);
    });
}
