#include "SyncEngine.h"

#include "CloudAccount.h"
#include "CloudPath.h"
#include "LineJournal.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/FileManager.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;

bool isHiddenName(const QString &relativePath)
{
    return relativePath.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.'));
}

bool isInside(const QString &path, const QString &folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

int depth(const QString &relativePath) { return relativePath.count(QLatin1Char('/')) + 1; }

// File-type tests that never follow a symbolic link.
bool isRealDir(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRealFile(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isAtOrInside(const QString &path, const QString &folder) { return path == folder || isInside(path, folder); }

QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : c;
}

} // namespace

SyncEngine::SyncEngine(const QString &localRoot, const QString &stateFolder, std::shared_ptr<CloudServer> server,
                       std::shared_ptr<CloudAccount> account, const QString &deviceName)
    : m_localRoot(localRoot), m_stateFolder(stateFolder), m_server(std::move(server)), m_account(std::move(account)),
      m_deviceName(deviceName)
{
    QDir().mkpath(m_localRoot);
    QDir().mkpath(m_stateFolder + QStringLiteral("/staging"));
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
}

SyncEngine::~SyncEngine()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_inotifyFd >= 0)
        ::close(m_inotifyFd);
}

QString SyncEngine::requestJournal(const QString &stateFolder) { return stateFolder + QStringLiteral("/requests.log"); }

Error SyncEngine::start()
{
    if (m_thread.joinable())
        return {};
    const QString root = canonical(m_localRoot);
    for (const QString &own : {m_server->changeSignalFolder(), m_stateFolder}) {
        if (!own.isEmpty() && (isAtOrInside(canonical(own), root) || isAtOrInside(root, canonical(own)))) {
            qWarning() << "[sync] not started: " << own << "and the local root" << m_localRoot << "overlap";
            return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                               QStringLiteral("The cloud drive's own storage %1 overlaps its local folder %2.")
                                   .arg(own, m_localRoot));
        }
    }
    loadState();
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return {};
}

void SyncEngine::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    wake();
    m_thread.join();
}

QString SyncEngine::absolute(const QString &relativePath) const
{
    return relativePath.isEmpty() ? m_localRoot : m_localRoot + QLatin1Char('/') + relativePath;
}

bool SyncEngine::isConfined(const QString &relativePath) const
{
    return CloudPath::staysInside(m_localRoot, relativePath);
}

Error SyncEngine::checkConfined(const QString &relativePath) const
{
    if (Error e = CloudPath::check(relativePath))
        return e;
    if (!isConfined(relativePath))
        return Error::make(Error::CocoaDomain, CloudPath::InvalidNameCode,
                           QStringLiteral("The way to %1 leads through a symbolic link.").arg(relativePath));
    return {};
}

// ---- records -------------------------------------------------------------

const SyncItem *SyncEngine::find(const QString &path) const
{
    auto itr = m_items.find(path);
    return itr == m_items.end() ? nullptr : &itr->second;
}

void SyncEngine::store(const SyncItem &item, bool persistent)
{
    {
        std::lock_guard lock(m_mutex);
        m_items[item.path] = item;
    }
    if (persistent) {
        m_toPersist.insert(item.path);
        m_toForget.remove(item.path);
    }
    changed(item.path);
}

void SyncEngine::erase(const QString &path)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.erase(path);
    }
    m_toPersist.remove(path);
    m_toForget.insert(path);
    m_pending.remove(path);
    changed(path);
}

std::optional<SyncItem> SyncEngine::item(const QString &relativePath) const
{
    std::lock_guard lock(m_mutex);
    auto itr = m_items.find(relativePath);
    if (itr == m_items.end())
        return std::nullopt;
    return itr->second;
}

QList<SyncItem> SyncEngine::items(const QString &prefix) const
{
    std::lock_guard lock(m_mutex);
    QList<SyncItem> out;
    for (auto itr = m_items.lower_bound(prefix); itr != m_items.end() && itr->first.startsWith(prefix); ++itr)
        out.append(itr->second);
    return out;
}

int SyncEngine::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_items.size());
}

void SyncEngine::changed(const QString &path)
{
    if (!m_changedSet.contains(path)) {
        m_changedSet.insert(path);
        m_changed.append(path);
    }
}

void SyncEngine::flushObservers()
{
    if (m_changed.isEmpty())
        return;
    const QStringList paths = m_changed;
    m_changed.clear();
    m_changedSet.clear();
    std::lock_guard lock(m_observerMutex);
    for (auto &[id, observer] : m_observers)
        observer(paths);
}

int SyncEngine::addObserver(Observer observer)
{
    std::lock_guard lock(m_observerMutex);
    const int id = m_nextObserver++;
    m_observers[id] = std::move(observer);
    return id;
}

void SyncEngine::removeObserver(int id)
{
    std::lock_guard lock(m_observerMutex);
    m_observers.erase(id);
}

void SyncEngine::setAccountObserver(std::function<void()> observer) { m_accountObserver = std::move(observer); }

void SyncEngine::loadState()
{
    const QString path = m_stateFolder + QStringLiteral("/state.log");
    qint64 lines = 0;
    std::map<QString, SyncItem> items;
    LineJournal::read(path, 0, [&](const QStringList &r) {
        ++lines;
        const QString op = r.value(0);
        if (op == QLatin1String("S")) {
            SyncItem it = SyncItem::decode(r);
            if (CloudPath::isValid(it.path))
                items[it.path] = it;
        } else if (op == QLatin1String("U")) {
            items.erase(r.value(1));
        } else if (op == QLatin1String("K")) {
            m_cursor = r.value(1).toLongLong();
        } else if (op == QLatin1String("Q")) {
            m_requestOffset = r.value(1).toLongLong();
        }
    });
    {
        std::lock_guard lock(m_mutex);
        m_items = std::move(items);
    }
    m_pending.clear();
    for (const auto &[p, it] : m_items)
        if (it.dirty || it.downloadRequested)
            m_pending.insert(p);
    // Rewrite the journal when it carries much more history than state.
    if (lines > qint64(m_items.size()) * 2 + 1000) {
        QList<QStringList> records;
        for (const auto &[p, it] : m_items)
            records.append(it.encode());
        records.append({QStringLiteral("K"), QString::number(m_cursor)});
        records.append({QStringLiteral("Q"), QString::number(m_requestOffset)});
        const QString tmp = path + QStringLiteral(".new");
        QFile::remove(tmp);
        if (LineJournal::append(tmp, 0, records) >= 0 && ::rename(QFile::encodeName(tmp).constData(),
                                                                   QFile::encodeName(path).constData()) == 0)
            lines = records.size();
    }
    m_stateLines = lines;
    // Upload snapshots of an earlier run are stale; download parts are resumed.
    QDir staging(m_stateFolder + QStringLiteral("/staging"));
    for (const QString &name : staging.entryList(QDir::Files))
        if (name.startsWith(QLatin1String("up-")))
            staging.remove(name);
}

void SyncEngine::flushState()
{
    if (m_toPersist.isEmpty() && m_toForget.isEmpty())
        return;
    QList<QStringList> records;
    for (const QString &p : std::as_const(m_toForget))
        records.append({QStringLiteral("U"), p});
    for (const QString &p : std::as_const(m_toPersist))
        if (const SyncItem *it = find(p))
            records.append(it->encode());
    records.append({QStringLiteral("K"), QString::number(m_cursor)});
    records.append({QStringLiteral("Q"), QString::number(m_requestOffset)});
    const QString path = m_stateFolder + QStringLiteral("/state.log");
    const qint64 end = LineJournal::append(path, QFileInfo(path).size(), records);
    if (end < 0)
        qWarning() << "[sync] could not write the state journal";
    m_stateLines += records.size();
    m_toPersist.clear();
    m_toForget.clear();
}

// ---- thread --------------------------------------------------------------

void SyncEngine::wake()
{
    const uint64_t one = 1;
    if (m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof one);
}

void SyncEngine::post(Command command)
{
    {
        std::lock_guard lock(m_commandMutex);
        m_commands.push_back(std::move(command));
    }
    m_idle = false;
    wake();
}

Error SyncEngine::perform(std::function<Error()> work)
{
    if (!m_thread.joinable() || std::this_thread::get_id() == m_thread.get_id())
        return work();
    auto promise = std::make_shared<std::promise<Error>>();
    auto future = promise->get_future();
    post([promise, work = std::move(work)] { promise->set_value(work()); });
    return future.get();
}

void SyncEngine::run()
{
    m_signedIn = m_account->isSignedIn();
    if (m_inotifyFd >= 0) {
        m_serverWatch = m_server->changeSignalFolder().isEmpty()
                            ? -1
                            : ::inotify_add_watch(m_inotifyFd, QFile::encodeName(m_server->changeSignalFolder()).constData(),
                                                  IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
        m_stateWatch = ::inotify_add_watch(m_inotifyFd, QFile::encodeName(m_stateFolder).constData(),
                                           IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY);
    }
    if (m_signedIn)
        pullServer();
    ensureContainerFolders();
    addWatchTree(QString());
    scanLocal(QString());
    readRequests();
    flushState();
    flushObservers();

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    while (!m_stopping) {
        const bool moving = !m_transfers.empty() || (!m_pending.isEmpty() && m_signedIn);
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_inotifyFd, POLLIN, 0}};
        const int timeout = moving ? 20 : (m_serverWatch < 0 ? 500 : 1000);
        const int ready = ::poll(fds, m_inotifyFd >= 0 ? 2 : 1, timeout);
        if (m_stopping)
            break;
        QElapsedTimer handling;
        handling.start();
        bool handled = false;

        uint64_t count = 0;
        while (::read(m_wakeFd, &count, sizeof count) > 0) {
        }
        std::deque<Command> commands;
        {
            std::lock_guard lock(m_commandMutex);
            commands.swap(m_commands);
        }
        for (Command &c : commands)
            c();
        handled = !commands.empty();

        if (ready > 0 && (fds[1].revents & POLLIN)) {
            readInotify();
            handled = true;
        }
        if (ready == 0 && !moving)
            m_serverDirty = true; // a slow look now and then, in case an event was missed

        const bool signedIn = m_account->isSignedIn();
        if (signedIn != m_signedIn) {
            m_signedIn = signedIn;
            m_serverDirty = signedIn;
            if (m_accountObserver)
                m_accountObserver();
        }
        if (m_signedIn && m_serverDirty) {
            m_serverDirty = false;
            pullServer();
        }
        const QSet<QString> local = std::exchange(m_localDirty, {});
        for (const QString &p : local)
            checkLocal(p);
        if (handled && !m_changed.isEmpty())
            m_lastHandlingMicros = handling.nsecsElapsed() / 1000; // a turn that changed records

        const qint64 now = clock.nsecsElapsed();
        if (m_signedIn) {
            scheduleTransfers();
            advanceTransfers(double(now - lastTick) / 1e9);
        }
        lastTick = now;
        flushState();
        flushObservers();
        std::lock_guard lock(m_commandMutex);
        m_idle = m_commands.empty() && m_transfers.empty() && m_pending.isEmpty() && m_localDirty.isEmpty();
    }
    // Parts of unfinished uploads are of no use to anyone; download parts stay to be resumed.
    for (auto &[path, t] : m_transfers)
        if (t->upload) {
            m_server->abortUpload(t->token);
            QFile::remove(t->staging);
        }
    m_transfers.clear();
    flushState();
}

bool SyncEngine::isIdle() const { return m_idle.load(); }

void SyncEngine::noteLocalChange(const QString &relativePath)
{
    if (!CloudPath::isValid(relativePath))
        return;
    post([this, relativePath] { m_localDirty.insert(relativePath); });
}

Error SyncEngine::requestDownload(const QString &relativePath)
{
    if (Error e = CloudPath::check(relativePath))
        return e;
    return perform([this, relativePath]() -> Error {
        const SyncItem *cur = find(relativePath);
        if (!cur || cur->isDirectory)
            return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                               QStringLiteral("The item %1 is not in the cloud drive.").arg(relativePath));
        if (cur->status() == DownloadStatus::Current)
            return {};
        SyncItem it = *cur;
        it.downloadRequested = true;
        store(it);
        m_pending.insert(relativePath);
        return {};
    });
}

Error SyncEngine::evict(const QString &relativePath)
{
    if (Error e = CloudPath::check(relativePath))
        return e;
    return perform([this, relativePath] { return doEvict(relativePath); });
}

Error SyncEngine::moveItem(const QString &fromRelative, const QString &toRelative)
{
    if (Error e = CloudPath::check(fromRelative))
        return e;
    if (Error e = CloudPath::check(toRelative))
        return e;
    return perform([this, fromRelative, toRelative] { return doMove(fromRelative, toRelative); });
}

Error SyncEngine::removeItem(const QString &relativePath)
{
    if (Error e = CloudPath::check(relativePath))
        return e;
    return perform([this, relativePath] { return doRemove(relativePath); });
}

Error SyncEngine::doRemove(const QString &path)
{
    if (Error e = checkConfined(path))
        return e;
    const SyncItem *cur = find(path);
    const QString abs = absolute(path);
    if (!cur && !QFileInfo::exists(abs))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No item at %1.").arg(path));
    Error result;
    if (QFileInfo::exists(abs) || QFileInfo(abs).isSymLink())
        FileCoordinator().coordinateWriting(abs, [&](const QString &a) { result = FileManager::removeItem(a); });
    if (result)
        return result;
    const bool onServer = cur && cur->onServer;
    QStringList gone;
    for (auto itr = m_items.lower_bound(path); itr != m_items.end() && (itr->first == path || isInside(itr->first, path));
         ++itr)
        gone << itr->first;
    for (const QString &p : gone) {
        cancelTransfer(p);
        erase(p);
    }
    if (onServer && m_signedIn)
        m_server->remove(path);
    return {};
}

Error SyncEngine::replaceContent(const QString &relativePath, const QByteArray &content)
{
    if (Error e = CloudPath::check(relativePath))
        return e;
    return perform([this, relativePath, content] { return doReplace(relativePath, content); });
}

Error SyncEngine::doReplace(const QString &path, const QByteArray &content)
{
    const SyncItem *cur = find(path);
    if (!cur || cur->isDirectory)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No file at %1.").arg(path));
    if (Error e = checkConfined(path))
        return e;
    cancelTransfer(path);
    SyncItem it = *cur;
    const QString abs = absolute(path);
    Error result;
    FileCoordinator().coordinateWriting(abs, [&](const QString &a) {
        const QString tmp = QFileInfo(a).absolutePath() + QStringLiteral("/.") + QFileInfo(a).fileName()
                            + QStringLiteral(".replacing");
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.flush()) {
            result = Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("Could not write %1.").arg(path));
            QFile::remove(tmp);
            return;
        }
        f.close();
        if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(a).constData()) != 0) {
            result = Error::fromErrno(errno, QStringLiteral("Could not replace %1").arg(path));
            QFile::remove(tmp);
        }
        it.local = Fingerprint::of(a);
    });
    if (result)
        return result;
    it.downloaded = true;
    it.downloadRequested = false;
    it.dirty = true;
    if (m_signedIn && it.onServer) {
        QString token;
        if (!m_server->beginUpload(&token) && !m_server->writeUpload(token, content)) {
            const CommitResult r = m_server->commitUpload(token, path, it.serverVersion, QDateTime::currentDateTimeUtc(),
                                                          m_deviceName);
            if (!r.error && !r.conflict) {
                it.serverVersion = it.baseVersion = r.item.version;
                it.serverHash = it.baseHash = r.item.hash;
                it.size = r.item.size;
                it.modified = r.item.modified;
                it.unresolvedConflicts = r.item.unresolvedCount();
                it.otherVersions = int(r.item.others.size());
                it.dirty = false;
            }
        } else {
            m_server->abortUpload(token);
        }
    }
    if (it.dirty)
        m_pending.insert(path);
    store(it);
    return {};
}

// ---- local side ----------------------------------------------------------

void SyncEngine::addWatchTree(const QString &relativeFolder)
{
    if (m_inotifyFd < 0 || m_watchOf.contains(relativeFolder))
        return;
    // Only real folders: a link would take the watch (and the uploads) out of the drive.
    if (!relativeFolder.isEmpty() && (!isRealDir(absolute(relativeFolder)) || !isConfined(relativeFolder + QStringLiteral("/x"))))
        return;
    const int wd = ::inotify_add_watch(m_inotifyFd, QFile::encodeName(absolute(relativeFolder)).constData(),
                                       kFolderEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0)
        return;
    m_watches.insert(wd, relativeFolder);
    m_watchOf.insert(relativeFolder, wd);
    for (const QString &name : QDir(absolute(relativeFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (!name.startsWith(QLatin1Char('.')))
            addWatchTree(relativeFolder.isEmpty() ? name : relativeFolder + QLatin1Char('/') + name);
}

void SyncEngine::renameWatches(const QString &from, const QString &to)
{
    for (auto itr = m_watches.begin(); itr != m_watches.end(); ++itr) {
        if (itr.value() == from || isInside(itr.value(), from)) {
            m_watchOf.remove(itr.value());
            itr.value() = to + itr.value().mid(from.size());
            m_watchOf.insert(itr.value(), itr.key());
        }
    }
}

void SyncEngine::readInotify()
{
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_inotifyFd, buf, sizeof buf);
        if (n <= 0)
            return;
        for (char *p = buf; p < buf + n;) {
            auto *ev = reinterpret_cast<inotify_event *>(p);
            p += sizeof(inotify_event) + ev->len;
            const QString name = ev->len ? QString::fromUtf8(ev->name) : QString();
            if (ev->mask & IN_Q_OVERFLOW) {
                m_serverDirty = true;
                scanLocal(QString());
                continue;
            }
            if (ev->wd == m_serverWatch) {
                if (name == QLatin1String("journal.log"))
                    m_serverDirty = true;
                continue;
            }
            if (ev->wd == m_stateWatch) {
                if (name == QLatin1String("requests.log"))
                    readRequests();
                continue; // the account file is looked at on every turn
            }
            auto itr = m_watches.find(ev->wd);
            if (itr == m_watches.end())
                continue;
            if (ev->mask & IN_IGNORED) {
                m_watchOf.remove(itr.value());
                m_watches.erase(itr);
                continue;
            }
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
                continue;
            if ((ev->mask & IN_CREATE) && !(ev->mask & IN_ISDIR))
                continue; // a file being written; its close follows
            m_localDirty.insert(itr.value().isEmpty() ? name : itr.value() + QLatin1Char('/') + name);
        }
    }
}

void SyncEngine::ensureContainerFolders()
{
    for (const ServerContainer &c : m_server->containers()) {
        const QString folder = CloudPath::folderForIdentifier(c.identifier);
        if (folder.isEmpty() || !isConfined(folder + QStringLiteral("/Documents/x")))
            continue;
        QDir().mkpath(absolute(folder + QStringLiteral("/Documents")));
        addWatchTree(folder);
    }
}

void SyncEngine::scanLocal(const QString &relativeFolder)
{
    // Local items the records do not know, and records whose file went away.
    const QDir dir(absolute(relativeFolder));
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString rel = relativeFolder.isEmpty() ? name : relativeFolder + QLatin1Char('/') + name;
        checkLocal(rel);
        if (isRealDir(absolute(rel)))
            scanLocal(rel);
    }
    if (relativeFolder.isEmpty()) {
        QStringList gone;
        for (const auto &[p, it] : m_items)
            if (it.downloaded && !QFileInfo::exists(absolute(p)))
                gone << p;
        for (const QString &p : gone)
            if (find(p))
                localDeleted(p);
    }
}

static QString hashFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return QString::fromLatin1(h.result().toHex());
}

void SyncEngine::checkLocal(const QString &rel)
{
    if (rel.isEmpty() || isHiddenName(rel))
        return;
    const QString abs = absolute(rel);
    const QFileInfo info(abs);
    const SyncItem *cur = find(rel);
    if (depth(rel) == 1) { // a container folder: watched, never a record
        addWatchTree(rel);
        return;
    }
    // Names the drive cannot carry, and places reached through a link, stay local.
    if (!CloudPath::isValid(rel) || !isConfined(rel))
        return;
    if (info.isDir() && !info.isSymLink()) {
        addWatchTree(rel);
        if (cur && cur->isDirectory)
            return;
        SyncItem it;
        it.path = rel;
        it.isDirectory = true;
        it.downloaded = true;
        it.created = it.modified = info.lastModified().toUTC();
        const Error e = m_signedIn ? m_server->makeDirectory(rel) : Error::make(Error::CocoaDomain, 1, QString());
        it.onServer = !e;
        it.dirty = bool(e);
        if (it.dirty)
            m_pending.insert(rel);
        store(it);
        scanLocal(rel);
        return;
    }
    if (info.isSymLink() || !info.isFile()) { // links are never followed, never uploaded
        if (cur && cur->downloaded)
            localDeleted(rel);
        return;
    }
    const Fingerprint fp = Fingerprint::of(abs);
    if (cur && cur->downloaded && cur->local == fp)
        return;
    if (m_transfers.count(rel) && cur && !cur->downloaded)
        cancelTransfer(rel); // a local file took the place of a download
    SyncItem it = cur ? *cur : SyncItem{};
    it.path = rel;
    QString hash;
    FileCoordinator().coordinateReading(abs, [&](const QString &a) { hash = hashFile(a); });
    it.local = fp;
    if (!cur) {
        it.downloaded = true;
        it.size = fp.size;
        it.created = it.modified = info.lastModified().toUTC();
        it.dirty = true;
    } else if (!cur->downloaded) {
        // Created here while the server has one: equal content joins it, other content conflicts.
        it.downloaded = true;
        if (hash == cur->serverHash) {
            it.baseVersion = cur->serverVersion;
            it.baseHash = hash;
        } else {
            it.baseVersion.clear();
            it.dirty = true;
        }
    } else if (hash != cur->baseHash || !cur->onServer) {
        it.dirty = true;
        it.size = fp.size;
        it.modified = info.lastModified().toUTC();
    }
    if (it.dirty)
        m_pending.insert(rel);
    store(it);
}

void SyncEngine::localDeleted(const QString &rel)
{
    const SyncItem *cur = find(rel);
    if (!cur)
        return;
    QStringList under;
    for (auto itr = m_items.lower_bound(rel + QLatin1Char('/')); itr != m_items.end() && isInside(itr->first, rel); ++itr)
        under << itr->first;
    const bool onServer = cur->onServer;
    const QString base = cur->baseVersion;
    bool removeOnServer = onServer && m_signedIn;
    if (!cur->isDirectory && onServer) {
        // A newer server version wins over a local delete of an older one.
        const auto server = m_server->item(rel);
        if (server && server->version != base) {
            SyncItem it = *cur;
            it.downloaded = false;
            it.dirty = false;
            it.baseVersion.clear();
            cancelTransfer(rel);
            store(it);
            return;
        }
    }
    for (const QString &p : under) {
        cancelTransfer(p);
        erase(p);
    }
    cancelTransfer(rel);
    erase(rel);
    if (removeOnServer)
        m_server->remove(rel);
}

// ---- server side ---------------------------------------------------------

void SyncEngine::pullServer()
{
    QList<ServerChange> changes;
    m_cursor = m_server->changesSince(m_cursor, &changes);
    m_rate = m_server->transferRate();
    if (changes.isEmpty())
        return;
    std::map<QString, ServerItem> all;
    const bool bulk = changes.size() > 1000;
    if (bulk)
        for (const ServerItem &s : m_server->items())
            all[s.path] = s;
    for (const ServerChange &ch : std::as_const(changes)) {
        if (ch.kind != ServerChange::Containers
            && (!CloudPath::isValid(ch.path) || (ch.kind == ServerChange::Moved && !CloudPath::isValid(ch.toPath)))) {
            qWarning() << "[sync] ignored a server change with an invalid path";
            continue;
        }
        switch (ch.kind) {
        case ServerChange::Changed:
            if (bulk) {
                auto itr = all.find(ch.path);
                if (itr != all.end())
                    serverChanged(itr->second);
            } else if (const auto s = m_server->item(ch.path)) {
                serverChanged(*s);
            }
            break;
        case ServerChange::Deleted:
            serverDeleted(ch.path);
            break;
        case ServerChange::Moved:
            serverMoved(ch.path, ch.toPath);
            break;
        case ServerChange::Containers:
            ensureContainerFolders();
            changed(QString());
            break;
        }
    }
}

void SyncEngine::serverChanged(const ServerItem &s)
{
    if (!CloudPath::isValid(s.path) || !isConfined(s.path)) {
        qWarning() << "[sync] ignored a server item that would lie outside the drive";
        return;
    }
    const SyncItem *cur = find(s.path);
    SyncItem it = cur ? *cur : SyncItem{};
    it.path = s.path;
    it.isDirectory = s.isDirectory;
    it.onServer = true;
    it.serverVersion = s.version;
    it.size = s.isDirectory ? 0 : s.size;
    it.created = s.created;
    it.modified = s.modified;
    it.serverHash = s.hash;
    it.unresolvedConflicts = s.unresolvedCount();
    it.otherVersions = int(s.others.size());
    const QString abs = absolute(s.path);
    if (s.isDirectory) {
        if (QFileInfo(abs).isSymLink()) {
            it.downloaded = false; // a local link stands there: the folder stays on the server only
        } else if (!it.downloaded || !isRealDir(abs)) {
            FileCoordinator().coordinateWriting(abs, [&](const QString &p) { QDir().mkpath(p); });
            it.downloaded = isRealDir(abs);
            addWatchTree(s.path);
        }
        it.baseVersion = s.version;
        it.dirty = false;
    } else if (it.downloaded && it.baseVersion != s.version && it.baseHash == s.hash) {
        it.baseVersion = s.version; // same content under a new version
    }
    store(it);
    if (!cur && !s.isDirectory && isRealFile(abs))
        checkLocal(s.path);
}

void SyncEngine::serverDeleted(const QString &path)
{
    QStringList affected;
    for (auto itr = m_items.lower_bound(path); itr != m_items.end() && (itr->first == path || isInside(itr->first, path));
         ++itr)
        affected << itr->first;
    // Deepest first, so folders are empty when their turn comes.
    std::sort(affected.begin(), affected.end(), [](const QString &a, const QString &b) { return a > b; });
    FileCoordinator coordinator;
    for (const QString &p : std::as_const(affected)) {
        const SyncItem *cur = find(p);
        if (!cur)
            continue;
        const QString abs = absolute(p);
        cancelTransfer(p);
        if (!isConfined(p)) {
            erase(p); // a link took the place of a folder on the way: nothing here is the drive's
            continue;
        }
        if (cur->isDirectory) {
            bool removed = false;
            coordinator.coordinateWriting(abs, [&](const QString &a) { removed = QDir().rmdir(a) || !QFileInfo::exists(a); });
            if (removed) {
                erase(p);
            } else {
                SyncItem it = *cur; // local items remain inside: the folder stays
                it.onServer = false;
                it.dirty = true;
                m_pending.insert(p);
                store(it);
            }
            continue;
        }
        if (!cur->downloaded) {
            erase(p);
            continue;
        }
        bool kept = false;
        coordinator.coordinateWriting(abs, [&](const QString &a) {
            if (cur->dirty || Fingerprint::of(a) != cur->local) {
                kept = true; // local edits outlive the server's delete
                return;
            }
            QFile::remove(a);
        });
        if (kept) {
            SyncItem it = *cur;
            it.onServer = false;
            it.baseVersion.clear();
            it.serverVersion.clear();
            it.dirty = true;
            m_pending.insert(p);
            store(it);
        } else {
            erase(p);
        }
    }
}

void SyncEngine::serverMoved(const QString &from, const QString &to)
{
    const SyncItem *top = find(from);
    if (!top)
        return;
    const QString absFrom = absolute(from), absTo = absolute(to);
    if (isConfined(from) && isConfined(to) && QFileInfo::exists(absFrom) && !QFileInfo::exists(absTo)) {
        FileCoordinator().coordinateReadingWriting(absFrom, absTo, [&](const QString &a, const QString &b) {
            QDir().mkpath(QFileInfo(b).absolutePath());
            ::rename(QFile::encodeName(a).constData(), QFile::encodeName(b).constData());
        });
        renameWatches(from, to);
    }
    const QList<SyncItem> moved = itemsAtOrInside(from);
    for (SyncItem it : moved) {
        cancelTransfer(it.path);
        erase(it.path);
        it.path = to + it.path.mid(from.size());
        if (it.downloaded && !it.isDirectory)
            it.local = Fingerprint::of(absolute(it.path));
        store(it);
        if (it.dirty || it.downloadRequested)
            m_pending.insert(it.path);
    }
}

// ---- requests ------------------------------------------------------------

void SyncEngine::readRequests()
{
    m_requestOffset = LineJournal::read(requestJournal(m_stateFolder), m_requestOffset, [this](const QStringList &r) {
        const QString op = r.value(0), path = r.value(1);
        if (!CloudPath::isValid(path))
            return;
        if (op == QLatin1String("evict"))
            doEvict(path);
        else if (op == QLatin1String("download") && find(path)) {
            SyncItem it = *find(path);
            it.downloadRequested = true;
            store(it);
            m_pending.insert(path);
        }
    });
    m_toPersist.insert(QString()); // keeps the request offset with the next state write
}

Error SyncEngine::doEvict(const QString &path)
{
    const SyncItem *cur = find(path);
    if (!cur || cur->isDirectory)
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("The item %1 is not a file of the cloud drive.").arg(path));
    if (!cur->downloaded)
        return {};
    if (Error e = checkConfined(path))
        return e;
    if (cur->dirty || cur->uploading || !cur->onServer)
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("The item %1 has changes that are not uploaded yet.").arg(path));
    cancelTransfer(path);
    Error result;
    FileCoordinator().coordinateWriting(absolute(path), [&](const QString &a) {
        if (Fingerprint::of(a) != cur->local) {
            result = Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                                 QStringLiteral("The item %1 has changes that are not uploaded yet.").arg(path));
            return;
        }
        SyncItem it = *cur;
        it.downloaded = false;
        it.downloadRequested = false;
        it.baseVersion.clear();
        it.local = {};
        it.percentDownloaded = 0;
        store(it); // recorded before the file goes, so its deletion reads as an eviction
        flushState();
        QFile::remove(a);
    });
    return result;
}

Error SyncEngine::doMove(const QString &from, const QString &to)
{
    if (!find(from))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           QStringLiteral("The item %1 is not in the cloud drive.").arg(from));
    if (find(to) || QFileInfo::exists(absolute(to)))
        return Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                           QStringLiteral("An item named %1 already exists.").arg(to.section(QLatin1Char('/'), -1)));
    if (isAtOrInside(to, from))
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("%1 cannot be moved into itself.").arg(from));
    for (const QString &p : {from, to})
        if (Error e = checkConfined(p))
            return e;
    Error result;
    const QString absFrom = absolute(from);
    if (QFileInfo::exists(absFrom)) {
        FileCoordinator().coordinateReadingWriting(absFrom, absolute(to), [&](const QString &a, const QString &b) {
            QDir().mkpath(QFileInfo(b).absolutePath());
            if (::rename(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()) != 0)
                result = Error::fromErrno(errno, QStringLiteral("Could not move %1").arg(from));
        });
        if (result)
            return result;
        renameWatches(from, to);
    }
    const bool onServer = find(from)->onServer;
    const QList<SyncItem> moved = itemsAtOrInside(from);
    for (SyncItem it : moved) {
        cancelTransfer(it.path);
        erase(it.path);
        it.path = to + it.path.mid(from.size());
        store(it);
        if (it.dirty || it.downloadRequested)
            m_pending.insert(it.path);
    }
    if (onServer && m_signedIn && m_server->move(from, to)) {
        // The server no longer has it where we thought: send it again.
        for (SyncItem it : moved) {
            it.path = to + it.path.mid(from.size());
            if (!it.isDirectory && it.downloaded) {
                it.onServer = false;
                it.baseVersion.clear();
                it.dirty = true;
                store(it);
                m_pending.insert(it.path);
            }
        }
    }
    return {};
}

QList<SyncItem> SyncEngine::itemsAtOrInside(const QString &path) const
{
    QList<SyncItem> out;
    for (auto itr = m_items.lower_bound(path);
         itr != m_items.end() && (itr->first == path || isInside(itr->first, path)); ++itr)
        out.append(itr->second);
    return out;
}

} // namespace platform
