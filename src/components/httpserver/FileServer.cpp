#include "FileServer.h"

#include "BonjourPublisher.h"
#include "LeftoverUploads.h"
#include "LocalAddress.h"

#include <QFile>

#include <QHostInfo>

namespace http {

FileServer::FileServer(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder), m_http(this)
{
    m_disconnectTimer.setSingleShot(true);
    // The count is checked again on timeout because a connection may have opened after the timer
    // was armed but before it fired.
    connect(&m_disconnectTimer, &QTimer::timeout, this, [this] {
        if (m_connected && m_http.openConnections() == 0) {
            m_connected = false;
            Q_EMIT disconnected();
        }
    });
    m_http.onConnectionCountChanged = [this](int count) {
        // Queued so that connectionCountChanged runs on this object's thread rather than the
        // server thread that reported the count.
        QMetaObject::invokeMethod(
            this, [this, count] { connectionCountChanged(count); }, Qt::QueuedConnection);
    };
}

FileServer::~FileServer()
{
    // Cleared before stop() so that connections closing during shutdown queue no calls to an
    // object being destroyed.
    m_http.onConnectionCountChanged = nullptr;
    stop();
}

platform::Error FileServer::start(const Options &options)
{
    stop();
    m_options = options;
    const QByteArray name = options.serverName.isEmpty() ? QByteArray("Brevane") : options.serverName.toUtf8();
    m_http.setAccessPassword(options.password);
    // On failure nothing else is started: no sweeper thread and no multicast DNS publication.
    if (platform::Error e = m_http.start(options.listenAddress, options.port, name, options.limits))
        return e;
    // Uploads cut off when a server over this folder was killed left their
    // temporary files, which nothing can address; they go in the background.
    m_cancelSweep = false;
    m_sweeping = true;
    // The root path and the limits are captured by value, so the thread only reads m_cancelSweep
    // and writes m_sweeping on this object.
    m_sweeper = std::thread([this, limits = LeftoverUploads::Limits(), root = QFile::encodeName(m_folder.root())] {
        LeftoverUploads::remove(root, limits, m_cancelSweep);
        // The thread clears the flag itself, so isSweepingLeftovers() turns false when the walk
        // ends, without waiting for a join.
        m_sweeping = false;
    });
    if (options.publishBonjour && options.listenAddress == QLatin1String("0.0.0.0")) {
        m_bonjour = std::make_unique<BonjourPublisher>();
        // m_http.port() is the bound port, so a requested port 0 announces the port the system
        // actually chose.
        m_bonjour->publish(options.serverName.isEmpty() ? QHostInfo::localHostName() : options.serverName,
                           bonjourType(), m_http.port());
    }
    return {};
}

void FileServer::stop()
{
    m_bonjour.reset();
    m_http.stop();
    // The sweeper is asked to cancel and then joined, because its thread refers to this object's
    // atomics.
    if (m_sweeper.joinable()) {
        m_cancelSweep = true;
        m_sweeper.join();
    }
    m_sweeping = false;
    m_disconnectTimer.stop();
}

QUrl FileServer::urlForHost(const QString &host) const
{
    if (host.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    if (m_http.port() != 80)
        url.setPort(m_http.port());
    url.setPath(QStringLiteral("/"));
    return url;
}

QUrl FileServer::serverURL() const
{
    if (!m_http.isRunning())
        return {};
    QString host = m_options.advertisedHost;
    // When the address lookup finds nothing, the host is empty and urlForHost() returns an empty
    // URL.
    if (host.isEmpty())
        host = m_options.listenAddress == QLatin1String("0.0.0.0") ? LocalAddress::wifiIPv4() : m_options.listenAddress;
    return urlForHost(host);
}

QUrl FileServer::bonjourServerURL() const
{
    if (!m_http.isRunning() || !m_bonjour)
        return {};
    const QString host = m_bonjour->hostName();
    return urlForHost(host);
}

void FileServer::connectionCountChanged(int count)
{
    // A positive count cancels a pending disconnect and emits connected only on the change from
    // disconnected. A count of zero arms the timer, for example 1.0 s becomes 1000 ms, and a later
    // zero restarts it.
    if (count > 0) {
        m_disconnectTimer.stop();
        if (!m_connected) {
            m_connected = true;
            Q_EMIT connected();
        }
    } else if (m_connected) {
        m_disconnectTimer.start(static_cast<int>(m_options.connectedCoalescingInterval * 1000));
    }
}

// By default every hook allows the operation; subclasses override the hooks to refuse.
bool FileServer::shouldUploadFile(const QString &, const QString &) { return true; }
bool FileServer::shouldDownloadFile(const QString &) { return true; }
bool FileServer::shouldMoveItem(const QString &, const QString &) { return true; }
bool FileServer::shouldCopyItem(const QString &, const QString &) { return true; }
bool FileServer::shouldDeleteItem(const QString &) { return true; }
bool FileServer::shouldCreateDirectory(const QString &) { return true; }

} // namespace http
