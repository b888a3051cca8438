#pragma once

#include "HttpServer.h"
#include "ServedFolder.h"

#include "platform/foundation/Error.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <thread>

namespace http {

class AccessPassword;
class BonjourPublisher;

/*
 * Base of the two servers over one folder (the upload page and WebDAV): owns
 * the HTTP server, the served folder, the permission hooks and the events.
 * Requests are handled on server threads; the signals are emitted there and
 * reach receivers in their own thread (queued). Connected and disconnected are
 * coalesced: disconnected follows only when no connection has been open for
 * the coalescing interval.
 */
class FileServer : public QObject, public RequestHandler {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 80;
        QString listenAddress = QStringLiteral("0.0.0.0");
        QString serverName;
        double connectedCoalescingInterval = 1.0;
        // Shown in URLs instead of the machine's address (when listening on a
        // specific address this is that address).
        QString advertisedHost;
        bool publishBonjour = true;
        ConnectionLimits limits;
        // Asked of every request when set.
        std::shared_ptr<const AccessPassword> password;
    };

    explicit FileServer(const QString &folder, QObject *parent = nullptr);
    // A subclass that overrides the handler or the hooks calls stop() in its
    // own destructor, since server threads may call them until then.
    ~FileServer() override;

    platform::Error start(const Options &options);
    void stop();
    bool isRunning() const { return m_http.isRunning(); }
    // Whether the walk that removes leftovers of killed uploads still runs.
    bool isSweepingLeftovers() const { return m_sweeping.load(); }
    quint16 port() const { return m_http.port(); }
    QString folder() const { return m_folder.root(); }
    const Options &options() const { return m_options; }

    // http://<address>[:port]/ on the local network; empty when stopped or
    // when the machine has no usable address.
    QUrl serverURL() const;
    // The URL announced over multicast DNS; empty without a running daemon.
    QUrl bonjourServerURL() const;

    // Permission hooks, asked on server threads before anything is touched.
    // `temporaryPath` is where the upload's body is to be written.
    virtual bool shouldUploadFile(const QString &path, const QString &temporaryPath);
    virtual bool shouldDownloadFile(const QString &path);
    virtual bool shouldMoveItem(const QString &from, const QString &to);
    virtual bool shouldCopyItem(const QString &from, const QString &to);
    virtual bool shouldDeleteItem(const QString &path);
    virtual bool shouldCreateDirectory(const QString &path);

Q_SIGNALS:
    void connected();
    void disconnected();
    void fileDownloaded(const QString &path);
    void fileUploaded(const QString &path);
    void itemMoved(const QString &from, const QString &to);
    void itemCopied(const QString &from, const QString &to);
    void itemDeleted(const QString &path);
    void directoryCreated(const QString &path);

protected:
    // Name of the multicast DNS service type ("_http._tcp", "_webdav._tcp").
    virtual QByteArray bonjourType() const = 0;

    ServedFolder m_folder;

private:
    // "http://host[:port]/" for the running server; empty for an empty host.
    QUrl urlForHost(const QString &host) const;
    void connectionCountChanged(int count);

    HttpServer m_http;
    Options m_options;
    QTimer m_disconnectTimer;
    bool m_connected = false;
    std::unique_ptr<BonjourPublisher> m_bonjour;
    std::thread m_sweeper;
    std::atomic<bool> m_sweeping{false};
    std::atomic<bool> m_cancelSweep{false};
};

} // namespace http
