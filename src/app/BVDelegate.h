#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

/*
 * The coordinator: one per process, reached through sharedBrevane(). It owns
 * the conventions by which files are named and placed (this file), and runs
 * every file action, prompt, picker, share and server switch of the app.
 * The naming and folder operations touch only the file system and their
 * arguments, so they are safe on any thread.
 */
class BVDelegate : public QObject {
    Q_OBJECT
public:
    // Created on first use, thread-safely; lives as long as the process.
    static BVDelegate *sharedBrevane();

    // Folders
    QString applicationDocumentsDirectory() const;
    bool addSkipBackupAttributeToItemAtPath(const QString &path) const;
    QString inboxDirectory() const;
    // The app's temporary folder; ends with "/".
    QString temporaryDirectory() const;
    // Empties the temporary folder except names containing "pasteboard.jpg".
    void clearTmpDirectory() const;
    // Empties Documents/Inbox; the folder itself stays.
    void clearInboxDirectory() const;

    // Free names
    QUrl getUniqueName(const QUrl &fileURL) const;
    QString copyName(const QString &sourcePath) const;
    QString archiveName(const QString &destinationFolder, const QStringList &items) const;

    // Types and texts
    QString UTIForURL(const QUrl &url) const;
    // The percent-escaped web address a link file (.url, .webloc, .html) holds;
    // empty when there is none.
    QString getWebURL(const QString &path) const;
    static QString cleanString(const QString &string);
    static bool Contains(const QString &needle, const QString &haystack);
    static QStringList fp_supportedDocumentTypesAll();
    static bool smallPhone();

    // Hand-over of documents from other applications
    QUrl sendURL() const { return m_sendURL; }
    void setSendURL(const QUrl &url) { m_sendURL = url; }
    // Called when start-up is complete: hands on a pending document, else runs
    // the start-from-home-screen actions; clears sendURL.
    void continueStart(QObject *sender);

Q_SIGNALS:
    // A handed-in document is ready to be opened by the browsers.
    void documentHandedIn(const QUrl &url);
    void activatedFromHome();

private:
    BVDelegate();
    QUrl m_sendURL;
};
