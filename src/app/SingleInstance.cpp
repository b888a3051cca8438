/*
 * Holds one process per home and carries requests to it. tryLock takes a non-blocking exclusive
 * flock on the home's lock file and writes the holder's pid and role into it. listen serves a
 * local socket named from the user and the canonical home, and handleLine answers each line with
 * this process's role before emitting its signals. A later launch reaches it through request, by
 * way of sendToRunning, activateRunning or pingRunning. The lock lasts until the destructor closes
 * the descriptor.
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// No request line is longer than an encoded path.
constexpr qint64 kMaxLine = 64 * 1024;

// A path that does not exist has no canonical form, so its absolute path is used instead, and the
// name then depends on how the home was spelled.
QString canonicalHome(const QString &home)
{
    const QFileInfo info(home);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir(home).absolutePath() : canonical;
}

std::optional<SingleInstance::Role> parseAnswer(const QByteArray &answer)
{
    // Trimming drops the newline; "error", an unknown answer or a cut-off one gives nothing.
    const QByteArray line = answer.trimmed();
    if (line == "ok window")
        return SingleInstance::Role::Window;
    if (line == "ok headless")
        return SingleInstance::Role::Headless;
    return std::nullopt;
}

} // namespace

SingleInstance::SingleInstance(const QString &home, Role role, QObject *parent) : QObject(parent), m_role(role)
{
    const QString root = canonicalHome(home);
    const QByteArray hash = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1);
    // With this format the name is "brevane-", the user, a dash and the first 16 hex digits (8
    // bytes) of the SHA-1 of the canonical home, so each user and home gets its own socket.
    m_name = QStringLiteral("brevane-%1-%2")
                 .arg(QString::fromLocal8Bit(qgetenv("USER")), QString::fromLatin1(hash.toHex().left(16)));
    m_lockPath = root + QStringLiteral("/Library/brevane.lock");
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString SingleInstance::roleName(Role role)
{
    return role == Role::Window ? QStringLiteral("window") : QStringLiteral("headless");
}

bool SingleInstance::tryLock()
{
    // Calling this again while holding the lock changes nothing.
    if (m_lockFd >= 0)
        return true;
    QDir().mkpath(QFileInfo(m_lockPath).path());
    const QByteArray path = QFile::encodeName(m_lockPath);
    // O_NOFOLLOW refuses a symbolic link at the lock path, O_CLOEXEC keeps the descriptor out of
    // started programs, and a new file is readable only by its owner.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_lockError = QStringLiteral("%1: %2").arg(m_lockPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Clearing here means a false from flock leaves lockError empty, which tells "held elsewhere"
    // apart from "cannot open".
    m_lockError.clear();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    // Who holds the home, for the message a refused launch prints.
    const QByteArray who = "pid " + QByteArray::number(qint64(::getpid())) + ", " + roleName(m_role).toLatin1() + '\n';
    // Truncating first keeps a shorter line from leaving the tail of an earlier holder's text; a
    // failed write still keeps the lock.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, who.constData(), size_t(who.size()), 0);
    }
    return true;
}

QString SingleInstance::holder() const
{
    QFile file(m_lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(256)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

std::optional<SingleInstance::Role> SingleInstance::request(const QByteArray &line, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QByteArray answer;
    // Reading stops at a newline, at 64 bytes or when a wait times out. Each wait gets the full
    // timeout, so the whole exchange can take longer than timeoutMs.
    while (!answer.contains('\n') && answer.size() < 64) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
        answer += socket.readAll();
    }
    return parseAnswer(answer);
}

std::optional<SingleInstance::Role> SingleInstance::sendToRunning(const QString &filePath, int timeoutMs) const
{
    return sendToRunning(QFile::encodeName(filePath), timeoutMs);
}

std::optional<SingleInstance::Role> SingleInstance::sendToRunning(const QByteArray &nativePath, int timeoutMs) const
{
    QByteArray absolute = nativePath;
    if (!absolute.startsWith('/')) {
        // The running process has another working folder.
        char *cwd = ::getcwd(nullptr, 0);
        // If getcwd fails, the path stays relative and the running process answers "error".
        if (cwd) {
            absolute = QByteArray(cwd) + '/' + absolute;
            std::free(cwd);
        }
    }
    // Only '/' is kept as it is, so spaces and newlines cannot break the one-line request: "/a b"
    // is sent as "/a%20b".
    return request("open " + absolute.toPercentEncoding("/"), timeoutMs);
}

std::optional<SingleInstance::Role> SingleInstance::activateRunning(int timeoutMs) const
{
    return request("activate", timeoutMs);
}

std::optional<SingleInstance::Role> SingleInstance::pingRunning(int timeoutMs) const
{
    return request("ping", timeoutMs);
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only the same user may connect.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
    }
    if (!m_server->listen(m_name)) {
        // Whoever held this name before us no longer holds the home's lock,
        // so the socket is a leftover: take it over.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // What a line sets off may run the event loop, where a peer
                // that hung up has its socket deleted.
                const QPointer<QLocalSocket> alive(socket);
                // readLine takes at most kMaxLine + 1 bytes. If more than kMaxLine bytes are still
                // waiting without a newline, the peer is dropped.
                while (alive && alive->canReadLine())
                    handleLine(alive, alive->readLine(kMaxLine + 1).trimmed());
                if (alive && alive->bytesAvailable() > kMaxLine)
                    alive->abort();
            });
        }
    });
    return true;
}

void SingleInstance::handleLine(QLocalSocket *socket, const QByteArray &line)
{
    const QByteArray answer = "ok " + roleName(m_role).toLatin1() + '\n';
    if (line.startsWith("open ")) {
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(5));
        if (path.isEmpty() || path.contains('\0') || !path.startsWith('/')) {
            socket->write("error\n");
            socket->flush();
            return;
        }
        // The answer is flushed before the signals, so the peer gets it whatever the slots then
        // do.
        socket->write(answer);
        socket->flush();
        Q_EMIT fileReceived(path);
        if (m_role == Role::Window)
            Q_EMIT activationRequested();
    } else if (line == "activate") {
        socket->write(answer);
        socket->flush();
        if (m_role == Role::Window)
            Q_EMIT activationRequested();
    } else if (line == "ping") {
        socket->write(answer);
        socket->flush();
    } else {
        socket->write("error\n");
        socket->flush();
    }
}
