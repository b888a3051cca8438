#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

/*
 * One running Brevane per app home. The process that runs on a home holds an
 * exclusive lock (flock) on "Library/brevane.lock" inside it for as long as it
 * lives, so a window and a headless server never share a home's defaults and
 * journals; the kernel drops the lock when the process dies, even by kill -9.
 * The holder also listens on a local socket named after the home, where a
 * later launch hands over a file or asks the window to come to the front.
 *
 * The socket speaks one line each way: "open <percent-encoded path>" (the
 * path's bytes as the file system has them, so a name that is not valid
 * UTF-8 arrives as it is), "activate" or "ping" from the later launch; "ok
 * window" or "ok headless" (the role of the running process) in answer, or
 * "error" for a request it cannot take.
 */
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Window,
        Headless
    };

    explicit SingleInstance(const QString &home, Role role = Role::Window, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the home's lock; answers false while another process holds it
    // (the lock file then names the holder, see holder()) or when the lock
    // file cannot be opened (lockError() then says why).
    bool tryLock();
    QString lockError() const { return m_lockError; }
    bool isLocked() const { return m_lockFd >= 0; }
    // "pid 1234, headless" as written by the holder; empty when unknown.
    QString holder() const;

    // Starts listening (call after tryLock() succeeded); a socket left by a
    // process that died is taken over. Answers whether it listens.
    bool listen();
    QString socketName() const { return m_name; }
    Role role() const { return m_role; }

    // Requests to the running process. Each answers the role of the process
    // that took the request, or nothing when none answered in time.
    std::optional<Role> sendToRunning(const QString &filePath, int timeoutMs = 3000) const;
    // `nativePath`: the path's bytes (relative to the working folder or absolute).
    std::optional<Role> sendToRunning(const QByteArray &nativePath, int timeoutMs = 3000) const;
    std::optional<Role> activateRunning(int timeoutMs = 3000) const;
    std::optional<Role> pingRunning(int timeoutMs = 3000) const;

    static QString roleName(Role role);

Q_SIGNALS:
    // The absolute path's bytes as the file system has them.
    void fileReceived(const QByteArray &nativePath);
    // A later launch without a file asked the window to come to the front.
    void activationRequested();

private:
    std::optional<Role> request(const QByteArray &line, int timeoutMs) const;
    void handleLine(QLocalSocket *socket, const QByteArray &line);

    QString m_name;
    QString m_lockPath;
    QString m_lockError;
    Role m_role;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};
