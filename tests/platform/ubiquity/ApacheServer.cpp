/*
 * Runs a real Apache httpd with WebDAV for tests. unavailable checks for the binary and the nine
 * modules. start picks a free local port, writes httpd.conf, the run folder and an optional
 * password file under the folder, and launches Apache in the foreground. It then waits until the
 * port accepts connections or the process exits. If Apache fails and its log says the address is
 * in use, start tries a new port, up to five attempts in all. stop sends SIGTERM, falls back to a
 * kill, and is also called by the destructor.
 */
#include "ApacheServer.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QCryptographicHash>

#include <csignal>

namespace {

const QString kApache = QStringLiteral("/usr/sbin/apache2");
const QString kModules = QStringLiteral("/usr/lib/apache2/modules");

// Listening on port 0 makes the system choose an unused port. That port is freed when s goes out
// of scope, so another process may take it before Apache binds; start handles this by retrying.
// Returns 0 if listening fails.
int freePort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

// A connection accepted within 200 ms means Apache is listening on the port.
bool answers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

} // namespace

ApacheServer::ApacheServer(const QString &folder) : m_folder(folder) {}

QString ApacheServer::unavailable()
{
    if (!QFileInfo(kApache).isExecutable())
        return QStringLiteral("%1 is not installed").arg(kApache);
    // Requires all nine modules, including the four that writeConfig loads only when basic
    // authentication is used.
    for (const char *m : {"mpm_event", "authz_core", "alias", "dav", "dav_fs", "authn_core", "authn_file", "auth_basic",
                          "authz_user"})
        if (!QFileInfo::exists(kModules + QStringLiteral("/mod_%1.so").arg(QLatin1String(m))))
            return QStringLiteral("Apache has no module %1").arg(QLatin1String(m));
    return {};
}

ApacheServer::~ApacheServer() { stop(); }

// The URL is only meaningful after start has chosen m_port; before that it carries port 0.
QUrl ApacheServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/dav/").arg(m_port)); }

QString ApacheServer::errorLog() const
{
    QFile f(m_folder + QStringLiteral("/error.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Rewritten on every start attempt, because the Listen line depends on the m_port chosen for that
// attempt. The four authentication modules are added only for a non-empty user.
QString ApacheServer::writeConfig(const QString &user, const QString &password)
{
    QDir().mkpath(root());
    QDir().mkpath(m_folder + QStringLiteral("/run"));
    QStringList modules{QStringLiteral("mpm_event"), QStringLiteral("authz_core"), QStringLiteral("alias"),
                        QStringLiteral("dav"), QStringLiteral("dav_fs")};
    if (!user.isEmpty())
        modules << QStringLiteral("authn_core") << QStringLiteral("authn_file") << QStringLiteral("auth_basic")
                << QStringLiteral("authz_user");
    QString conf;
    // ServerLimit 1 with ThreadsPerChild 16 gives a single child process with 16 threads, which
    // matches MaxRequestWorkers 16. MaxKeepAliveRequests 0 puts no limit on requests per
    // connection.
    conf += QStringLiteral("ServerRoot \"%1\"\nPidFile \"%1/run/httpd.pid\"\nDefaultRuntimeDir \"%1/run\"\n"
                           "Listen 127.0.0.1:%2\nServerName 127.0.0.1\nErrorLog \"%1/error.log\"\nLogLevel warn\n"
                           "DAVLockDB \"%1/run/lockdb\"\nMaxRequestWorkers 16\nThreadsPerChild 16\n"
                           "ServerLimit 1\nKeepAlive On\nMaxKeepAliveRequests 0\n")
                .arg(m_folder)
                .arg(m_port);
    for (const QString &m : modules) {
        const QString file = kModules + QStringLiteral("/mod_") + m + QStringLiteral(".so");
        // Returns before writing httpd.conf, so a missing module leaves any earlier configuration
        // file in place.
        if (!QFileInfo::exists(file))
            return QStringLiteral("Apache has no module %1").arg(m);
        conf += QStringLiteral("LoadModule %1_module %2\n").arg(m, file);
    }
    conf += QStringLiteral("Alias /dav \"%1\"\n<Directory \"%1\">\n  Dav On\n").arg(root());
    if (user.isEmpty()) {
        conf += QStringLiteral("  Require all granted\n");
    } else {
        // A password file in the format the server reads ({SHA} entries need no extra tool).
        QFile pw(m_folder + QStringLiteral("/passwords"));
        if (!pw.open(QIODevice::WriteOnly))
            return QStringLiteral("Could not write the password file");
        // The {SHA} entry is the base64 of the raw SHA-1 digest of the password's UTF-8 bytes.
        pw.write(user.toUtf8() + ":{SHA}" +
                 QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toBase64() + "\n");
        conf += QStringLiteral("  AuthType Basic\n  AuthName share\n  AuthBasicProvider file\n"
                               "  AuthUserFile \"%1/passwords\"\n  Require valid-user\n")
                    .arg(m_folder);
    }
    conf += QStringLiteral("</Directory>\n");
    QFile f(m_folder + QStringLiteral("/httpd.conf"));
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not write the configuration");
    f.write(conf.toUtf8());
    return {};
}

QString ApacheServer::start(const QString &user, const QString &password)
{
    if (!QFileInfo(kApache).isExecutable())
        return QStringLiteral("%1 is not installed").arg(kApache);
    // An empty user keeps the credentials from an earlier start, so a later start without
    // arguments keeps the same authentication.
    if (!user.isEmpty()) {
        m_user = user;
        m_password = password;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The first attempt reuses the port of an earlier start, which keeps url() stable across
        // stop and start. Later attempts take a fresh port.
        if (m_port == 0 || attempt > 0)
            m_port = freePort();
        if (m_port == 0)
            return QStringLiteral("no free port");
        if (const QString problem = writeConfig(m_user, m_password); !problem.isEmpty())
            return problem;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(kApache, {QStringLiteral("-f"), m_folder + QStringLiteral("/httpd.conf"),
                                   QStringLiteral("-DFOREGROUND")});
        if (!m_process->waitForStarted(5000))
            return QStringLiteral("Apache did not start: %1").arg(m_process->errorString());
        // The wait also ends when Apache exits, and the process must still be running afterwards,
        // so a server that exits quickly is not taken as started.
        if (waitUntil([&] { return answers(m_port) || m_process->state() == QProcess::NotRunning; }, 10000) &&
            m_process->state() == QProcess::Running)
            return {};
        // stop clears m_process, but error.log keeps the reason, which the next line checks.
        stop();
        if (!errorLog().contains(QLatin1String("Address already in use")))
            break; // only a port taken meanwhile is worth another try
    }
    // Only the last 600 characters of the log go into the message.
    return QStringLiteral("Apache did not come up: %1").arg(errorLog().right(600));
}

bool ApacheServer::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

void ApacheServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process->processId()), SIGTERM); // the parent stops its children
        // If SIGTERM has not ended Apache within 10 seconds, QProcess::kill is used, with a
        // further 5 seconds to wait.
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // With m_process reset, isRunning returns false and a second stop returns at once.
    m_process.reset();
}
