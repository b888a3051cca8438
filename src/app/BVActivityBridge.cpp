/*
 * Serves the share sheet's activities by forwarding each coordinator operation to the BVDelegate
 * given at construction. Most calls pass straight through with their arguments unchanged.
 * openEasyPDF goes to the delegate's table sender and does nothing when there is none.
 * iCloudAvailable reports whether the cloud drive holds a non-empty identity token. The two
 * players are presented over the delegate's controller.
 */
#include "BVActivityBridge.h"

#include "BVDelegate.h"

#include "vocabulary/BVTableSender.h"
#include "viewers/MediaPlayback.h"
#include "platform/foundation/Localization.h"
#include "platform/ubiquity/CloudDrive.h"

#include <QFileInfo>

using platform::L;

void BVActivityBridge::renameDocument(const QUrl &url, QObject *sender) { m_bv->renameDocument(url, sender); }

void BVActivityBridge::deleteDocuments(QObject *sender, const QList<QUrl> &items)
{
    m_bv->deleteDocuments(sender, items);
}

void BVActivityBridge::duplicateDocument(const QList<QUrl> &urls, QObject *sender)
{
    m_bv->duplicateDocument(urls, sender);
}

void BVActivityBridge::openLocalMoveDocumentPicker(QObject *sender, const QList<QUrl> &files)
{
    m_bv->openLocalMoveDocumentPicker(sender, files);
}

void BVActivityBridge::openMoveDocumentPicker(QObject *sender, const QUrl &url)
{
    m_bv->openMoveDocumentPicker(sender, url);
}

void BVActivityBridge::openExportDocumentMenuPicker(QObject *sender, const QUrl &url)
{
    m_bv->openExportDocumentMenuPicker(sender, url);
}

void BVActivityBridge::zipDocument(QObject *sender, const QList<QUrl> &files) { m_bv->zipDocument(sender, files); }

void BVActivityBridge::unZipDocument(QObject *sender, const QUrl &url) { m_bv->unZipDocument(sender, url); }

void BVActivityBridge::shareDocument(const QUrl &url, QObject *sender) { m_bv->shareDocument(url, sender); }

void BVActivityBridge::editDocument(const QUrl &url, QObject *sender) { m_bv->editDocument(url, sender); }

void BVActivityBridge::openEasyPDF(const QUrl &url)
{
    if (BVTableSender *browser = m_bv->tableSender())
        browser->openEasyPDF(url);
}

bool BVActivityBridge::openBrowser(const QUrl &url) { return m_bv->openBrowser(url); }

bool BVActivityBridge::iCloudAvailable() { return !platform::CloudDrive::shared().identityToken().isEmpty(); }

void BVActivityBridge::playAudioFiles(const QList<QUrl> &playlist)
{
    // An empty playlist presents nothing.
    if (playlist.isEmpty())
        return;
    // The player's folder is the one holding the first file, and playback starts at index 0.
    const QString folder = QFileInfo(playlist.first().toLocalFile()).absolutePath();
    MediaPlayback::presentMusicPlayer(playlist, 0, folder, m_bv->controller(), MediaPlayback::BackAction::Activity);
}

void BVActivityBridge::playVideo(const QUrl &url)
{
    // The delegate's HUD is hidden before the video player is presented.
    m_bv->hideHUD(nullptr);
    MediaPlayback::presentVideoPlayer(url.toLocalFile(), m_bv->controller());
}
