// The sync engine's core: construction, start and stop, and the thread's loop.
#include "SyncEngine.h"

#include "CloudAccount.h"
#include "CloudPath.h"
#include "SyncEngineInternal.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

using namespace syncengine;

SyncEngine::SyncEngine(const QString &localRoot, const QString &stateFolder, std::shared_ptr<CloudServer> server,
                       std::shared_ptr<CloudAccount> account, const QString &deviceName)
    : m_localRoot(localRoot), m_stateFolder(stateFolder), m_server(std::move(server)), m_account(std::move(account)),
      m_deviceName(deviceName)
{
    // Both folders are created up front, and the staging folder lives inside the state folder.
    QDir().mkpath(m_localRoot);
    QDir().mkpath(m_stateFolder + QStringLiteral("/staging"));
    // The eventfd lets other threads wake the loop's poll. It is non-blocking so draining it ends.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
}

SyncEngine::~SyncEngine()
{
    // Stops the thread before closing the descriptors it polls.
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_inotifyFd >= 0)
        ::close(m_inotifyFd);
}

QString SyncEngine::requestJournal(const QString &stateFolder) { return stateFolder + QStringLiteral("/requests.log"); }

Error SyncEngine::start()
{
    // Starting an engine that is already running succeeds and does nothing.
    if (m_thread.joinable())
        return {};
    const QString root = canonical(m_localRoot);
    for (const QString &own : {m_server->changeSignalFolder(), m_stateFolder}) {
        // Start is refused when either folder holds the other. A local root of /h/Cloud with a
        // state folder of /h/Cloud/.state overlaps.
        if (!own.isEmpty() && (isAtOrInside(canonical(own), root) || isAtOrInside(root, canonical(own)))) {
            qWarning() << "[sync] not started: " << own << "and the local root" << m_localRoot << "overlap";
            return Error::make(
                Error::CocoaDomain, Error::FileWriteUnknown,
                QStringLiteral("The cloud drive's own storage %1 overlaps its local folder %2.").arg(own, m_localRoot));
        }
    }
    // State is loaded before the thread exists, so the thread starts from it.
    loadState();
    // Reset so the engine can start again after an earlier stop.
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return {};
}

void SyncEngine::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_server->cancelRequests(true); // a request in flight ends now rather than at the server's pace
    // Wakes the thread so poll returns now instead of at its timeout.
    wake();
    m_thread.join();
    m_server->cancelRequests(false);
}

QString SyncEngine::absolute(const QString &relativePath) const
{
    // An empty relative path stands for the root itself.
    return relativePath.isEmpty() ? m_localRoot : m_localRoot + QLatin1Char('/') + relativePath;
}

bool SyncEngine::isConfined(const QString &relativePath) const
{
    return CloudPath::staysInside(m_localRoot, relativePath);
}

Error SyncEngine::checkConfined(const QString &relativePath) const
{
    // The name is checked first, then the path is checked for symbolic links that lead out of the
    // root.
    if (Error e = CloudPath::check(relativePath))
        return e;
    if (!isConfined(relativePath))
        return Error::make(Error::CocoaDomain, CloudPath::InvalidNameCode,
                           QStringLiteral("The way to %1 leads through a symbolic link.").arg(relativePath));
    return {};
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
    // Set at once, so isIdle never reports idle between the post and the thread taking the
    // command.
    m_idle = false;
    wake();
}

Error SyncEngine::perform(std::function<Error()> work)
{
    // The work runs inline when there is no thread or the caller is the thread itself. Waiting on
    // the future from the engine thread would never return.
    if (!m_thread.joinable() || std::this_thread::get_id() == m_thread.get_id())
        return work();
    auto promise = std::make_shared<std::promise<Error>>();
    auto future = promise->get_future();
    post([promise, work = std::move(work)] { promise->set_value(work()); });
    // Blocks the caller until the thread has run the work.
    return future.get();
}

void SyncEngine::run()
{
    m_signedIn = m_account->isSignedIn();
    if (m_inotifyFd >= 0) {
        // Without a change folder the watch stays -1, and the loop then asks the server on every
        // quiet turn.
        m_serverWatch = m_server->changeSignalFolder().isEmpty()
            ? -1
            : ::inotify_add_watch(m_inotifyFd, QFile::encodeName(m_server->changeSignalFolder()).constData(),
                                  IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
        m_stateWatch = ::inotify_add_watch(m_inotifyFd, QFile::encodeName(m_stateFolder).constData(),
                                           IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY);
    }
    if (m_signedIn)
        pullServer();
    // The thread first syncs from the server, creates the container folders, watches and scans the
    // local tree, and reads queued requests. It then flushes state and observers once before
    // looping.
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
        // Items waiting to be tried again do not keep the loop turning fast.
        const qint64 untilReady = m_signedIn ? msUntilPendingReady() : -1;
        const bool moving = !m_transfers.empty() || untilReady == 0;
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_inotifyFd, POLLIN, 0}};
        // The timeout is 20 ms while transfers run or a retry is due now. Otherwise it is 500 ms
        // without a server watch and 1000 ms with one. With 300 ms left until a retry, a quiet
        // turn waits 300 ms.
        int timeout = moving ? 20 : (m_serverWatch < 0 ? 500 : 1000);
        if (untilReady > 0)
            timeout = int(std::min<qint64>(timeout, untilReady));
        // If inotify failed, only the wake descriptor is polled.
        const int ready = ::poll(fds, m_inotifyFd >= 0 ? 2 : 1, timeout);
        if (m_stopping)
            break;
        QElapsedTimer handling;
        handling.start();
        bool handled = false;

        uint64_t count = 0;
        // Empties the eventfd counter, so the next poll blocks until a new wake.
        while (::read(m_wakeFd, &count, sizeof count) > 0) {}
        std::deque<Command> commands;
        {
            std::lock_guard lock(m_commandMutex);
            // Swapped out so the commands run without the lock. Commands posted while they run
            // wait for the next turn.
            commands.swap(m_commands);
        }
        for (Command &c : commands)
            c();
        handled = !commands.empty();

        if (ready > 0 && (fds[1].revents & POLLIN)) {
            readInotify();
            handled = true;
        }
        // A slow look now and then, in case an event was missed; a server that
        // announces nothing is asked on every quiet turn (it paces itself).
        if (ready == 0 && (!moving || m_serverWatch < 0))
            m_serverDirty = true;

        const bool signedIn = m_account->isSignedIn();
        // On sign-in the server is pulled. On sign-out pulling stops. Either way the account
        // observer is told.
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
        // Taken and cleared before checking, so paths marked by checkLocal are handled on the next
        // turn.
        const QSet<QString> local = std::exchange(m_localDirty, {});
        for (const QString &p : local)
            checkLocal(p);
        if (handled && !m_changed.isEmpty())
            m_lastHandlingMicros = handling.nsecsElapsed() / 1000; // a turn that changed records

        const qint64 now = clock.nsecsElapsed();
        if (m_signedIn) {
            scheduleTransfers();
            // Passes the seconds since the previous turn.
            advanceTransfers(double(now - lastTick) / 1e9);
        }
        // Updated even while signed out, so that time is not charged to transfers later.
        lastTick = now;
        flushState();
        flushObservers();
        std::lock_guard lock(m_commandMutex);
        // Computed under the command lock. A post either lands before this and is seen, or sets
        // m_idle to false afterwards.
        m_idle = m_commands.empty() && m_transfers.empty() && m_pending.isEmpty() && m_localDirty.isEmpty();
    }
    // Parts of unfinished uploads are of no use to anyone; download parts stay to be resumed.
    for (auto &[path, t] : m_transfers)
        if (t->upload) {
            m_server->abortUpload(t->token);
            QFile::remove(t->staging);
        }
    m_transfers.clear();
    // Saves the state with no transfers left in it.
    flushState();
}

// m_idle is atomic, so this can be called from any thread.
bool SyncEngine::isIdle() const { return m_idle.load(); }
} // namespace platform
