#pragma once

#include "CloudServer.h"
#include "SyncItem.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {

class CloudAccount;
class EmbeddedCloudServer;
class SyncEngine;

/*
 * The cloud drive of one app home: the account, the containers under
 * "Library/Mobile Documents/<container folder>/" (identifier "iCloud.a.b"
 * lives in the folder "iCloud~a~b"), the server and the sync engine. The
 * file-manager side of the drive (container URLs, the ubiquitous-item test,
 * resource values, download and eviction, moving items in and out) lives here.
 *
 * The server is the embedded one, keeping its files in "Library/CloudServer",
 * or a WebDAV share when one is set (remoteServer()); the engine keeps
 * its records in "Library/CloudDrive". Paths given to and returned by
 * this class are absolute file-system paths.
 */
class CloudDrive {
public:
    // The drive of the current app home, made (and its engine started) on
    // first use; a new one is made when the app home changes.
    static CloudDrive &shared();
    // The shared drive if one exists; never makes one.
    static CloudDrive *current();
    // Stops and drops the shared drive (tests, shutdown).
    static void shutdownShared();

    // Runs work that may wait on the server on the drive's own threads: never
    // on the main thread, and never holding up the pool other work shares.
    static void runNetworked(std::function<void()> work);
    // Waits until that work is done (tests, before the home goes).
    static bool waitForNetworked(int timeoutMs);

    // A drive over an app home; `startEngine` false gives the control tool's view.
    CloudDrive(const QString &home, bool startEngine);
    ~CloudDrive();

    QString home() const { return m_home; }
    QString localRoot() const;   // ".../Library/Mobile Documents"
    QString stateFolder() const; // the engine's records
    static QString serverFolder(const QString &home);

    // The server the drive of a home uses: a WebDAV share when an address is
    // set, the embedded server otherwise. Kept in the drive's state folder
    // (the password apart, in CloudCredentials); a drive made afterwards uses it.
    struct RemoteServer {
        QUrl url;
        QString user;
        int pollIntervalMs = 5000;
        // A request that makes (almost) no progress for this long is given up.
        int stallSeconds = 20;
        bool isSet() const { return url.isValid() && !url.isEmpty(); }
    };
    static RemoteServer remoteServer(const QString &home);
    // An invalid or non-HTTP(S) address is refused. `password` null keeps the stored one.
    static Error setRemoteServer(const QString &home, const RemoteServer &server, const QString *password = nullptr);
    // The server of a home as its settings name it. Only the instance that
    // feeds the engine keeps its walks of a share (`keepWalks`): another
    // process's view must not swallow changes the engine has not seen.
    static std::shared_ptr<CloudServer> makeServer(const QString &home, bool keepWalks = false);

    CloudAccount &account() { return *m_account; }
    // The server behind the drive (the embedded one; any CloudServer would do).
    CloudServer &server() { return *m_server; }
    std::shared_ptr<CloudServer> sharedServer() const { return m_server; }
    SyncEngine *engine() { return m_engine.get(); } // null in the tool's view

    // Account. A change is announced with ubiquity::IdentityDidChangeNotification.
    bool isSignedIn() const;
    QString identityToken() const; // empty when signed out
    Error signIn();
    Error signOut();

    // Containers. The default container is the application's own; it is made
    // on the server when missing (a network call: not on the GUI thread).
    void setDefaultContainer(const QString &identifier, const QString &displayName);
    // The same on this device only: the drive knows the container from now
    // on; its making on the server is left to setDefaultContainer().
    void chooseDefaultContainer(const QString &identifier, const QString &displayName);
    QString defaultContainerIdentifier() const;
    // The server's containers (a network call); remembered for knownContainers().
    QList<ServerContainer> containers();
    // The containers as last heard from the server, with the chosen default
    // one; never calls the server. The engine's reports keep it current.
    QList<ServerContainer> knownContainers() const;
    // What a worker heard from server().containers(), for knownContainers().
    void rememberContainers(const QList<ServerContainer> &containers);
    // Empty for an identifier that is not a valid one (see CloudPath).
    static QString folderForIdentifier(const QString &identifier);
    // The container's folder; empty when signed out or the container is unknown.
    // An empty identifier means the default container. Only a container the
    // drive does not know yet is looked up on the server.
    QString urlForUbiquityContainerIdentifier(const QString &identifier = {});
    // The same without ever calling the server: empty for an unknown container.
    QString knownContainerFolder(const QString &identifier = {});
    // Display name of the container holding a path (or of a container folder
    // name), from the known containers.
    QString containerDisplayName(const QString &pathOrFolder) const;
    bool isInDefaultContainer(const QString &path) const;

    bool isUbiquitousItem(const QString &path) const;
    // The path relative to the local root, empty for paths outside it.
    QString relativePath(const QString &path) const;
    QString absolutePath(const QString &relative) const;

    // URL resource values of a path (ubiquity keys); empty when unreadable.
    QVariantMap resourceValues(const QString &path) const;
    std::optional<SyncItem> syncItem(const QString &path) const;

    Error startDownloadingUbiquitousItem(const QString &path);
    Error evictUbiquitousItem(const QString &path);
    // flag true: moves `item` (outside the drive) to `destination` inside it;
    // flag false: moves `item` out of the drive to `destination`.
    Error setUbiquitous(bool flag, const QString &item, const QString &destination);
    Error moveItem(const QString &from, const QString &to);
    Error removeItem(const QString &path);
    void noteLocalChange(const QString &path);

    // A read-only public link to the file's current content. It expires after
    // `validDays`; the server resolves it (resolveShareLink) until then.
    ShareLink publicLink(const QString &path, int validDays = 30);

private:
    struct KnownContainers;
    void refreshKnownContainers();

    QString m_home;
    std::shared_ptr<KnownContainers> m_known;
    std::shared_ptr<CloudAccount> m_account;
    std::shared_ptr<CloudServer> m_server;
    std::unique_ptr<SyncEngine> m_engine;
};

} // namespace platform
