/*
 * Ties one app home's cloud drive together: the account, a server chosen from the home's settings
 * (a WebDAV share or the embedded server), and a sync engine over "Library/Mobile Documents". A
 * process-wide drive is kept behind a mutex and rebuilt when the app home changes. What the drive
 * knows of containers sits in a mutex-guarded KnownContainers held by shared_ptr; network workers
 * and engine observers keep only weak pointers and drop their answer once the drive is gone.
 * File-manager calls turn an absolute path into one relative to the local root with
 * relativePath(), refuse an empty result as outside the drive, and hand the rest to the engine.
 */
#include "CloudDrive.h"

#include "CloudAccount.h"
#include "CloudCredentials.h"
#include "LineJournal.h"
#include "WebDavCloudServer.h"
#include "CloudPath.h"
#include "EmbeddedCloudServer.h"
#include "SyncEngine.h"
#include "UbiquityKeys.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSysInfo>
#include <QThreadPool>

#include <algorithm>

namespace platform {

namespace {
// Guards g_shared for shared(), current() and shutdownShared().
QMutex g_sharedMutex;
std::unique_ptr<CloudDrive> g_shared;
} // namespace

CloudDrive &CloudDrive::shared()
{
    QMutexLocker lock(&g_sharedMutex);
    const QString home = AppHome::root();
    // Resetting first makes the old drive's destructor (which stops its engine) run before the new
    // drive and engine are built; assigning alone would build the new one first.
    if (!g_shared || g_shared->home() != home) {
        g_shared.reset();
        g_shared = std::make_unique<CloudDrive>(home, true);
    }
    // The reference holds only until the next home change or shutdownShared() drops this drive.
    return *g_shared;
}

CloudDrive *CloudDrive::current()
{
    QMutexLocker lock(&g_sharedMutex);
    return g_shared.get();
}

void CloudDrive::shutdownShared()
{
    QMutexLocker lock(&g_sharedMutex);
    g_shared.reset();
}

// What the drive knows of the server's containers, shared with the workers
// that refresh it (they may outlive the drive).
struct CloudDrive::KnownContainers {
    // Guards every field; chooseDefaultContainer() and defaultContainerIdentifier() lock it
    // directly rather than through set() or all().
    mutable QMutex mutex;
    QString defaultIdentifier;
    ServerContainer defaultContainer;
    QList<ServerContainer> list;
    bool heard = false; // the server answered once

    void set(const QList<ServerContainer> &fresh)
    {
        QMutexLocker lock(&mutex);
        list = fresh;
        heard = true;
    }
    // The chosen default is prepended only when the server list lacks it. So a default known only
    // on this device still counts: list [A, B] with default C gives [C, A, B], and with default A
    // stays [A, B].
    QList<ServerContainer> all() const
    {
        QMutexLocker lock(&mutex);
        QList<ServerContainer> out = list;
        if (!defaultIdentifier.isEmpty() &&
            std::none_of(out.cbegin(), out.cend(),
                         [&](const ServerContainer &c) { return c.identifier == defaultIdentifier; }))
            out.prepend(defaultContainer);
        return out;
    }
};

namespace {
QThreadPool &networkPool()
{
    // A server that hangs holds a thread each: a few, apart from the rest.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // At most four networked jobs run at once; further ones queue. The pool is never deleted,
        // so it lives until the process ends.
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}
} // namespace

void CloudDrive::runNetworked(std::function<void()> work) { networkPool().start(std::move(work)); }

// Returns false when the timeout passes before the queued work is done.
bool CloudDrive::waitForNetworked(int timeoutMs) { return networkPool().waitForDone(timeoutMs); }

QString CloudDrive::serverFolder(const QString &home) { return home + QStringLiteral("/Library/CloudServer"); }

namespace {
QString remoteFile(const QString &home) { return home + QStringLiteral("/Library/CloudDrive/server"); }
} // namespace

// Rows are read in order, so a later row with the same key overrides an earlier one. Unknown keys
// are ignored. Poll and stall are kept only when positive, and stall is capped at 3600, so "stall
// 7200" gives 3600 and "poll 0" keeps the default 5000.
CloudDrive::RemoteServer CloudDrive::remoteServer(const QString &home)
{
    RemoteServer out;
    LineJournal::read(remoteFile(home), 0, [&](const QStringList &r) {
        if (r.value(0) == QLatin1String("url"))
            out.url = QUrl(r.value(1), QUrl::StrictMode);
        else if (r.value(0) == QLatin1String("user"))
            out.user = r.value(1);
        else if (r.value(0) == QLatin1String("poll") && r.value(1).toInt() > 0)
            out.pollIntervalMs = r.value(1).toInt();
        else if (r.value(0) == QLatin1String("stall") && r.value(1).toInt() > 0)
            out.stallSeconds = std::min(r.value(1).toInt(), 3600);
    });
    // Anything but an http(s) address is cleared, so isSet() turns false and makeServer() falls
    // back to the embedded server.
    if (!out.url.isValid() || (out.url.scheme() != QLatin1String("http") && out.url.scheme() != QLatin1String("https")))
        out.url.clear();
    return out;
}

Error CloudDrive::setRemoteServer(const QString &home, const RemoteServer &server, const QString *password)
{
    const QString file = remoteFile(home);
    AppHome::makePrivateFolder(QFileInfo(file).absolutePath());
    // An unset server removes the file, returning the home to the embedded server; the stored
    // password is left as it is.
    if (!server.isSet()) {
        QFile::remove(file);
        return {};
    }
    // User info in the URL is refused, so no password ends up in this plain file.
    if ((server.url.scheme() != QLatin1String("http") && server.url.scheme() != QLatin1String("https")) ||
        server.url.host().isEmpty() || !server.url.userInfo().isEmpty())
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("\"%1\" is not the address of a WebDAV share (http:// or https://, "
                                          "without a user name or password in it).")
                               .arg(server.url.toDisplayString(QUrl::RemoveUserInfo)));
    // Who may change this file chooses where the drive's files go: the owner only.
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Error::fromErrno(errno, QStringLiteral("Could not save the server settings"));
    // The URL is stored fully encoded, the same form makeServer() and the store below use as the
    // credentials key, so the lookup matches.
    f.write(LineJournal::encode({QStringLiteral("url"), server.url.toString(QUrl::FullyEncoded)}));
    f.write(LineJournal::encode({QStringLiteral("user"), server.user}));
    f.write(LineJournal::encode({QStringLiteral("poll"), QString::number(server.pollIntervalMs)}));
    f.write(LineJournal::encode({QStringLiteral("stall"), QString::number(server.stallSeconds)}));
    f.close();
    if (password)
        return CloudCredentials(home).store(server.url.toString(QUrl::FullyEncoded), server.user, *password);
    return {};
}

// keepWalks only decides the cache folder; the rate file is set for every WebDAV server.
std::shared_ptr<CloudServer> CloudDrive::makeServer(const QString &home, bool keepWalks)
{
    const RemoteServer remote = remoteServer(home);
    if (!remote.isSet())
        return std::make_shared<EmbeddedCloudServer>(serverFolder(home));
    WebDavCloudServer::Options o;
    o.url = remote.url;
    o.user = remote.user;
    // Empty when no password is stored for this encoded URL and user.
    o.password = CloudCredentials(home).password(remote.url.toString(QUrl::FullyEncoded), remote.user);
    if (keepWalks)
        o.cacheFolder = home + QStringLiteral("/Library/CloudDrive/server-cache");
    o.pollIntervalMs = remote.pollIntervalMs;
    o.limits.stallSeconds = remote.stallSeconds;
    o.rateFile = home + QStringLiteral("/Library/CloudDrive/server-rate");
    return std::make_shared<WebDavCloudServer>(o);
}

// The local root folder is made even without an engine, so the tool's view also finds it.
CloudDrive::CloudDrive(const QString &home, bool startEngine)
    : m_home(home), m_known(std::make_shared<KnownContainers>())
{
    m_account = std::make_shared<CloudAccount>(stateFolder());
    m_server = makeServer(home, startEngine);
    AppHome::makePrivateFolder(localRoot());
    if (startEngine) {
        // The host name names this device to the engine; an empty one falls back to a fixed label.
        QString device = QSysInfo::machineHostName();
        m_engine = std::make_unique<SyncEngine>(localRoot(), stateFolder(), m_server, m_account,
                                                device.isEmpty() ? QStringLiteral("This device") : device);
        // The observer may run off the main thread; the notification is posted on the main thread
        // through Dispatch::main.
        m_engine->setAccountObserver([] {
            Dispatch::main([] { NotificationCenter::defaultCenter().post(ubiquity::IdentityDidChangeNotification); });
        });
        // The engine hears of new containers on its own thread, where asking
        // the server is allowed; the query's display names read the answer.
        std::weak_ptr<KnownContainers> known = m_known;
        std::weak_ptr<CloudServer> server = m_server;
        // Only reports that include an empty path trigger a refresh. Both weak pointers must still
        // lock, so after the drive is gone the callback does nothing.
        m_engine->addObserver([known, server](const QStringList &paths) {
            if (!paths.contains(QString()))
                return;
            const auto s = server.lock();
            const auto k = known.lock();
            if (s && k)
                k->set(s->containers());
        });
        // The engine starts first; the refresh then runs on the network pool, so the constructor
        // does not wait on the server.
        m_engine->start();
        refreshKnownContainers();
    }
}

CloudDrive::~CloudDrive()
{
    // The engine is stopped explicitly before its members are destroyed.
    if (m_engine)
        m_engine->stop();
}

QString CloudDrive::localRoot() const { return m_home + QStringLiteral("/Library/Mobile Documents"); }
QString CloudDrive::stateFolder() const { return m_home + QStringLiteral("/Library/CloudDrive"); }

bool CloudDrive::isSignedIn() const { return m_account->isSignedIn(); }
QString CloudDrive::identityToken() const { return m_account->identityToken(); }
Error CloudDrive::signIn() { return m_account->signIn(); }
Error CloudDrive::signOut() { return m_account->signOut(); }

QString CloudDrive::folderForIdentifier(const QString &identifier)
{
    return CloudPath::folderForIdentifier(identifier);
}

// The server is locked for the whole request, so it stays alive while it is asked even if the
// drive is destroyed meanwhile.
void CloudDrive::refreshKnownContainers()
{
    // A worker asks the server; the drive may be gone by the time it answers.
    std::weak_ptr<KnownContainers> known = m_known;
    std::weak_ptr<CloudServer> server = m_server;
    runNetworked([known, server] {
        const std::shared_ptr<CloudServer> s = server.lock();
        if (!s)
            return;
        const QList<ServerContainer> fresh = s->containers();
        if (const auto k = known.lock())
            k->set(fresh);
    });
}

// Only local state changes: no server call is made.
void CloudDrive::chooseDefaultContainer(const QString &identifier, const QString &displayName)
{
    QMutexLocker lock(&m_known->mutex);
    m_known->defaultIdentifier = identifier;
    m_known->defaultContainer = {identifier, displayName};
}

void CloudDrive::setDefaultContainer(const QString &identifier, const QString &displayName)
{
    chooseDefaultContainer(identifier, displayName);
    // When addContainer() reports false, the list is fetched again with containers(), so
    // knownContainers() follows the server's answer.
    if (!m_server->addContainer({identifier, displayName}))
        containers();
}

// An explicitly chosen default wins; otherwise the first container heard from the server; empty
// when nothing has been heard.
QString CloudDrive::defaultContainerIdentifier() const
{
    QMutexLocker lock(&m_known->mutex);
    if (!m_known->defaultIdentifier.isEmpty())
        return m_known->defaultIdentifier;
    return m_known->list.isEmpty() ? QString() : m_known->list.first().identifier;
}

QList<ServerContainer> CloudDrive::containers()
{
    const QList<ServerContainer> fresh = m_server->containers();
    m_known->set(fresh);
    return fresh;
}

QList<ServerContainer> CloudDrive::knownContainers() const { return m_known->all(); }

void CloudDrive::rememberContainers(const QList<ServerContainer> &containers) { m_known->set(containers); }

// Gives up at the first failed step: signed out, an identifier that maps to no folder, or a
// container the drive does not know. For "iCloud.a.b" the folder is "<localRoot>/iCloud~a~b", made
// on demand.
QString CloudDrive::knownContainerFolder(const QString &identifier)
{
    if (!isSignedIn())
        return {};
    const QString id = identifier.isEmpty() ? defaultContainerIdentifier() : identifier;
    const QString name = folderForIdentifier(id);
    if (name.isEmpty())
        return {};
    const QList<ServerContainer> known = knownContainers();
    if (std::none_of(known.cbegin(), known.cend(), [&](const ServerContainer &c) { return c.identifier == id; }))
        return {};
    const QString folder = localRoot() + QLatin1Char('/') + name;
    AppHome::makePrivateFolder(folder);
    return folder;
}

// The server is asked once, only when signed in and the first lookup failed, then the lookup is
// repeated.
QString CloudDrive::urlForUbiquityContainerIdentifier(const QString &identifier)
{
    const QString folder = knownContainerFolder(identifier);
    if (!folder.isEmpty() || !isSignedIn())
        return folder;
    containers(); // a container the drive has not heard of yet
    return knownContainerFolder(identifier);
}

// An absolute path is first made relative; a bare folder name is used as given. Only the first
// component counts: ".../Mobile Documents/iCloud~a~b/x/y" matches the container whose folder is
// "iCloud~a~b".
QString CloudDrive::containerDisplayName(const QString &pathOrFolder) const
{
    QString folder = pathOrFolder;
    if (folder.startsWith(QLatin1Char('/')))
        folder = relativePath(folder);
    folder = folder.section(QLatin1Char('/'), 0, 0);
    for (const ServerContainer &c : knownContainers())
        if (folderForIdentifier(c.identifier) == folder)
            return c.displayName;
    return {};
}

bool CloudDrive::isInDefaultContainer(const QString &path) const
{
    const QString rel = relativePath(path);
    return !rel.isEmpty() && rel.section(QLatin1Char('/'), 0, 0) == folderForIdentifier(defaultContainerIdentifier());
}

// The path is cleaned first, and a '/' must follow the root, so "<root>/a/../b" gives "b", while
// "<root>", "<root>/" and "<root>2/x" give empty.
QString CloudDrive::relativePath(const QString &path) const
{
    const QString root = localRoot();
    const QString clean = QDir::cleanPath(path);
    if (clean.size() <= root.size() + 1 || !clean.startsWith(root) || clean.at(root.size()) != QLatin1Char('/'))
        return {};
    return clean.mid(root.size() + 1);
}

// No check: `relative` is joined as given.
QString CloudDrive::absolutePath(const QString &relative) const { return localRoot() + QLatin1Char('/') + relative; }

bool CloudDrive::isUbiquitousItem(const QString &path) const
{
    const QString rel = relativePath(path);
    // An item whose last component starts with a dot is never ubiquitous.
    if (rel.isEmpty() || rel.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.')))
        return false;
    // Either the engine has a record for the item or it exists on disk.
    return (m_engine && m_engine->item(rel)) || QFileInfo::exists(path);
}

std::optional<SyncItem> CloudDrive::syncItem(const QString &path) const
{
    const QString rel = relativePath(path);
    if (rel.isEmpty() || !m_engine)
        return std::nullopt;
    return m_engine->item(rel);
}

QVariantMap CloudDrive::resourceValues(const QString &path) const
{
    using namespace ubiquity;
    const QString rel = relativePath(path);
    if (rel.isEmpty())
        return {};
    const auto it = syncItem(path);
    QVariantMap v;
    // Without an engine record, a path missing on disk yields an empty map; a present one is
    // reported as new and current, with only non-folders marked as uploading.
    if (!it) {
        if (!QFileInfo::exists(path))
            return {};
        // On the device but not yet seen by the engine: new, on its way up.
        v.insert(URLIsUbiquitousItemKey, true);
        v.insert(URLUbiquitousItemIsDownloadingKey, false);
        v.insert(URLUbiquitousItemDownloadingStatusKey, URLStatusCurrent);
        v.insert(URLUbiquitousItemIsUploadedKey, false);
        v.insert(URLUbiquitousItemIsUploadingKey, !QFileInfo(path).isDir());
        return v;
    }
    v.insert(URLIsUbiquitousItemKey, true);
    v.insert(URLUbiquitousItemIsDownloadingKey, it->downloading);
    v.insert(URLUbiquitousItemDownloadRequestedKey, it->downloadRequested);
    switch (it->status()) {
    case DownloadStatus::NotDownloaded: v.insert(URLUbiquitousItemDownloadingStatusKey, URLStatusNotDownloaded); break;
    case DownloadStatus::Downloaded: v.insert(URLUbiquitousItemDownloadingStatusKey, URLStatusDownloaded); break;
    case DownloadStatus::Current: v.insert(URLUbiquitousItemDownloadingStatusKey, URLStatusCurrent); break;
    }
    v.insert(URLUbiquitousItemIsUploadedKey, it->isUploaded());
    v.insert(URLUbiquitousItemIsUploadingKey, it->isUploadingNow());
    v.insert(URLUbiquitousItemHasUnresolvedConflictsKey, it->unresolvedConflicts > 0);
    if (!it->downloadError.isEmpty())
        v.insert(URLUbiquitousItemDownloadingErrorKey, it->downloadError);
    if (!it->uploadError.isEmpty())
        v.insert(URLUbiquitousItemUploadingErrorKey, it->uploadError);
    return v;
}

Error CloudDrive::startDownloadingUbiquitousItem(const QString &path)
{
    const QString rel = relativePath(path);
    if (rel.isEmpty() || !m_engine)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("%1 is not in the cloud drive.").arg(path));
    if (!isSignedIn())
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                           QStringLiteral("The cloud drive is signed out."));
    return m_engine->requestDownload(rel);
}

Error CloudDrive::evictUbiquitousItem(const QString &path)
{
    const QString rel = relativePath(path);
    if (rel.isEmpty() || !m_engine)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("%1 is not in the cloud drive.").arg(path));
    return m_engine->evict(rel);
}

// `flag` picks the side that must be inside the drive: the destination when moving in, the item
// when moving out. The item must exist and the destination must not.
Error CloudDrive::setUbiquitous(bool flag, const QString &item, const QString &destination)
{
    const QString inside = flag ? destination : item;
    if (relativePath(inside).isEmpty())
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("%1 is not in the cloud drive.").arg(inside));
    if (!FileManager::exists(item))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("%1 does not exist.").arg(item));
    if (FileManager::exists(destination))
        return Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                           QStringLiteral("%1 already exists.").arg(destination));
    if (!flag) {
        // Out of the drive: the content must be on the device first.
        const auto it = syncItem(item);
        // Only an engine record marked NotDownloaded blocks the move out; an item the engine has
        // no record of may leave.
        if (it && it->status() == DownloadStatus::NotDownloaded)
            return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                               QStringLiteral("%1 is not downloaded.").arg(item));
    }
    Error result;
    // The destination's parent folder is made inside the coordinated block before the move. A
    // coordination error is returned before the move's own result.
    const Error e =
        FileCoordinator().coordinateReadingWriting(item, destination, [&](const QString &a, const QString &b) {
            AppHome::makePrivateFolder(QFileInfo(b).absolutePath());
            result = FileManager::moveItem(a, b);
        });
    if (e)
        return e;
    // The change is noted on the side inside the drive: the destination when moving in, the item
    // when moving out.
    if (!result)
        noteLocalChange(flag ? destination : item);
    return result;
}

Error CloudDrive::moveItem(const QString &from, const QString &to)
{
    const QString a = relativePath(from), b = relativePath(to);
    // Both paths must lie inside the drive and an engine must exist; the engine performs the move.
    if (a.isEmpty() || b.isEmpty() || !m_engine)
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("Not in the cloud drive."));
    return m_engine->moveItem(a, b);
}

// Inside the drive with an engine, the engine removes the item; otherwise it is removed from disk
// under coordination. noteLocalChange() then does nothing for paths outside the drive or without
// an engine.
Error CloudDrive::removeItem(const QString &path)
{
    const QString rel = relativePath(path);
    if (!rel.isEmpty() && m_engine)
        return m_engine->removeItem(rel);
    Error result;
    const Error e =
        FileCoordinator().coordinateWriting(path, [&](const QString &p) { result = FileManager::removeItem(p); });
    if (e)
        return e;
    noteLocalChange(path);
    return result;
}

void CloudDrive::noteLocalChange(const QString &path)
{
    const QString rel = relativePath(path);
    if (!rel.isEmpty() && m_engine)
        m_engine->noteLocalChange(rel);
}

// An empty ShareLink outside the drive or when signed out; otherwise the server builds the link
// from the relative path.
ShareLink CloudDrive::publicLink(const QString &path, int validDays)
{
    const QString rel = relativePath(path);
    if (rel.isEmpty() || !isSignedIn())
        return {};
    return m_server->shareLink(rel, validDays);
}

} // namespace platform
