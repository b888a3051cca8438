#pragma once

#include <QList>
#include <QUrl>

class QObject;

/*
 * The coordinator's file operations that the share sheet's activities hand
 * their work to. The composition root gives every activity the coordinator
 * through this interface; an activity passes itself as `sender`.
 */
class BVActivityCoordinator {
public:
    virtual ~BVActivityCoordinator() = default;

    virtual void renameDocument(const QUrl &url, QObject *sender) = 0;
    virtual void deleteDocuments(QObject *sender, const QList<QUrl> &items) = 0;
    virtual void duplicateDocument(const QList<QUrl> &urls, QObject *sender) = 0;
    // The destination browser for moving `files` inside the app's stores.
    virtual void openLocalMoveDocumentPicker(QObject *sender, const QList<QUrl> &files) = 0;
    // Moving one file out to another place of the desktop.
    virtual void openMoveDocumentPicker(QObject *sender, const QUrl &url) = 0;
    virtual void openExportDocumentMenuPicker(QObject *sender, const QUrl &url) = 0;
    virtual void zipDocument(QObject *sender, const QList<QUrl> &files) = 0;
    // Any thread.
    virtual void unZipDocument(QObject *sender, const QUrl &url) = 0;
    // A public link for a file of the drive.
    virtual void shareDocument(const QUrl &url, QObject *sender) = 0;
    virtual void editDocument(const QUrl &url, QObject *sender) = 0;
    // The PDF viewer of the browser the sheet was opened from.
    virtual void openEasyPDF(const QUrl &url) = 0;
    // True when the page, link file, web archive or HTML file was shown.
    virtual bool openBrowser(const QUrl &url) = 0;
    virtual bool iCloudAvailable() = 0;
    // The shared music player on `playlist` from its first file, left playing when closed.
    virtual void playAudioFiles(const QList<QUrl> &playlist) = 0;
    virtual void playVideo(const QUrl &url) = 0;
};
