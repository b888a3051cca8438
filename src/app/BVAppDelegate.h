#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantMap>

/*
 * The application delegate: runs start-up (registers the defaults of the
 * settings bundle, records the version), receives documents handed in by
 * other applications and follows the application's activation changes.
 * Documents arrive through openURL(); a document given on the command line or
 * passed by a second launch is first copied into Documents/Inbox.
 */
class BVAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit BVAppDelegate(QObject *parent = nullptr);

    // Start-up; answers true.
    bool didFinishLaunching();

    // The defaults of a settings page and its child panes, later entries
    // overriding earlier ones. An unreadable page contributes nothing.
    static QVariantMap loadDefaultsFromSettingsPage(const QString &page, const QString &bundlePath);

    // A document handed in by another application (already in the Inbox).
    bool openURL(const QUrl &url);
    // Copies a file from anywhere into Documents/Inbox under a free name and
    // opens it; answers the Inbox URL, empty when the copy failed.
    QUrl receiveDocument(const QString &path);

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    QUrl theUrl() const { return m_theUrl; }

private:
    QUrl m_theUrl;
};
