#include "BVActivityBridge.h"

#include "BVDelegate.h"

#include "vocabulary/BVTableSender.h"
#include "viewers/MediaPlayback.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/ubiquity/CloudDrive.h"

#include <QFileDialog>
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

// Moving out and exporting go through the desktop's save dialog: the file
// is moved (or copied) to the place chosen there.
void BVActivityBridge::openMoveDocumentPicker(QObject *, const QUrl &url)
{
    const QString source = url.toLocalFile();
    const QString target = QFileDialog::getSaveFileName(nullptr, L("Move"), QFileInfo(source).fileName());
    if (target.isEmpty())
        return;
    const platform::Error error = platform::FileManager::moveItem(source, target);
    if (error)
        m_bv->showMessage(nullptr, L("Error!"), error.description);
}

void BVActivityBridge::openExportDocumentMenuPicker(QObject *, const QUrl &url)
{
    const QString source = url.toLocalFile();
    const QString target = QFileDialog::getSaveFileName(nullptr, L("Export"), QFileInfo(source).fileName());
    if (target.isEmpty())
        return;
    const platform::Error error = platform::FileManager::copyItem(source, target);
    if (error)
        m_bv->showMessage(nullptr, L("Error!"), error.description);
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
    if (playlist.isEmpty())
        return;
    const QString folder = QFileInfo(playlist.first().toLocalFile()).absolutePath();
    MediaPlayback::presentMusicPlayer(playlist, 0, folder, m_bv->controller(), MediaPlayback::BackAction::Activity);
}

void BVActivityBridge::playVideo(const QUrl &url)
{
    m_bv->hideHUD(nullptr);
    MediaPlayback::presentVideoPlayer(url.toLocalFile(), m_bv->controller());
}
