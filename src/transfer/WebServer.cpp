/*
 * Wraps one http::FileServer, either the upload page or WebDAV, behind a kind number. setType
 * builds the server, starts it with options drawn from the defaults and the process-wide listen
 * settings, and retries on the fallback port when the primary is taken or refused. forwardEvents
 * relays the server's signals to the delegate, and addressLabel turns the running server's URLs,
 * or the last error and port, into the text shown to the user. Listen address, ports and the Wi-Fi
 * lookup are globals shared by every instance.
 */
#include "WebServer.h"

#include "WebDAVServer.h"
#include "WebServerDelegate.h"
#include "WebsiteServer.h"

#include "components/httpserver/AccessPassword.h"
#include "components/httpserver/LocalAddress.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "vocabulary/PreferenceKeys.h"

#include <QCoreApplication>
#include <QHash>
#include <QSysInfo>

#include <cerrno>

namespace {

// Shared by every WebServer and read when a server starts; a change does not reach servers already
// running.
QString g_listenAddress = QStringLiteral("0.0.0.0");
quint16 g_primaryPort = 80;
quint16 g_fallbackPort = 8080;
std::function<QString()> g_wifiLookup;

QString shortVersion()
{
    const QString v = QCoreApplication::applicationVersion();
    // Falls back to the build's version macro when the application sets none.
    return v.isEmpty() ? QStringLiteral(BREVANE_VERSION) : v;
}

QString bundleVersion() { return QStringLiteral(BREVANE_VERSION); }

} // namespace

QString WebServer::text(const char *key)
{
    static const QHash<QByteArray, QString> english = {
        {"SERVER_TITLE", QStringLiteral("Brevane Wi-Fi Transfer")},
        {"SERVER_NAME_FORMAT", QStringLiteral("Brevane %1 (%2)")},
        {"SERVER_FOOTER_FORMAT", QStringLiteral("%1 \u00b7 Brevane %2")},
        {"ADDRESS_WEBSITE_IP", QStringLiteral("%1")},
        {"ADDRESS_WEBSITE_BONJOUR", QStringLiteral("%1 or %2")},
        {"ADDRESS_WEBDAV_IP", QStringLiteral("%1")},
        {"ADDRESS_WEBDAV_BONJOUR", QStringLiteral("%1 or %2")},
    };
    // A key without a translation comes back unchanged from the look-up; only then, and only for
    // keys in the table, does the English text replace it. Other keys return as they are.
    const QString localized = platform::L(key);
    if (localized == QLatin1String(key) && english.contains(key))
        return english.value(key);
    return localized;
}

WebServer::WebServer(QObject *parent) : QObject(parent) { initialize(); }

WebServer::~WebServer() { stop(); }

void WebServer::initialize()
{
    // Registers the default once per process although every constructor calls this.
    static bool done = false;
    if (done)
        return;
    done = true;
    platform::UserDefaults::standard().registerDefaults({{Pref::ServerType, 1}});
}

WebServer *WebServer::sharedWebServer()
{
    static QPointer<WebServer> shared;
    // Parented to the application, so it is deleted with it; the QPointer then turns null and a
    // later call builds a new one.
    if (!shared) {
        shared = new WebServer(QCoreApplication::instance());
        // Only the kind is recorded, straight into the member; no server is started.
        shared->m_type = static_cast<int>(platform::UserDefaults::standard().integerForKey(Pref::ServerType));
    }
    return shared;
}

void WebServer::stop()
{
    if (m_server) {
        // Signals are cut before stopping, so the delegate hears nothing from a server being torn
        // down.
        m_server->disconnect(this);
        m_server->stop();
        m_server.reset();
    }
}

void WebServer::setType(int kind, const QString &path)
{
    // Asking for the running kind again keeps the current server, even for another path; passing
    // None first forces a restart.
    if (kind == m_type)
        return;
    if (m_type != None) {
        stop();
        m_type = None;
    }
    if (kind == None)
        return;
    const QString folder = path.isEmpty() ? platform::AppHome::documents() : path;
    if (kind == WebDAV) {
        m_server = std::make_unique<WebDAVServer>(folder);
    } else {
        auto website = std::make_unique<WebsiteServer>(folder);
        website->setTitle(text("SERVER_TITLE"));
        website->setFooter(text("SERVER_FOOTER_FORMAT").arg(QSysInfo::machineHostName(), shortVersion()));
        m_server = std::move(website);
    }
    // Connected before start, so events from the very first connection reach the delegate.
    forwardEvents();

    http::FileServer::Options options;
    options.port = g_primaryPort;
    options.listenAddress = g_listenAddress;
    options.serverName = text("SERVER_NAME_FORMAT").arg(shortVersion(), bundleVersion());
    options.connectedCoalescingInterval = 1.0;
    options.password = accessPassword();
    platform::Error error = m_server->start(options);
    // True only for a POSIX error carrying exactly this errno.
    auto failedWith = [&error](int code) {
        return error && error.domain == platform::Error::PosixDomain && error.code == code;
    };
    // Example with the defaults: 80 refused (EACCES) moves to 8080, and if another WebServer
    // already holds 8080 the refused case tries 8081. When 80 was merely in use, only 8080 is
    // tried.
    if (failedWith(EADDRINUSE) || failedWith(EACCES)) {
        // A normal user may not listen below port 1024; that counts as taken.
        const bool refused = failedWith(EACCES);
        options.port = g_fallbackPort;
        error = m_server->start(options);
        // Refused the primary port, the first server took the fallback one;
        // the second goes one further instead of giving up.
        if (refused && failedWith(EADDRINUSE) && g_fallbackPort < 65535) {
            options.port = static_cast<quint16>(g_fallbackPort + 1);
            error = m_server->start(options);
        }
    }
    // Set even when every try failed, so the error label can name the port last tried.
    m_address = QString::number(options.port);
    if (error) {
        // On failure the server object is dropped and the kind stays None, so type() reports
        // nothing running.
        m_server.reset();
        m_lastError = error.description;
        return;
    }
    m_type = kind;
}

void WebServer::setDelegate(WebServerDelegate *delegate)
{
    m_delegate = delegate;
    forwardEvents();
}

void WebServer::forwardEvents()
{
    http::FileServer *s = m_server.get();
    if (!s)
        return;
    // Removing old connections first keeps a repeated call from delivering each event twice.
    s->disconnect(this);
    if (!m_delegate)
        return;
    // With this object as context, signals emitted on the server's threads are queued to this
    // object's thread, and the connections end when it is destroyed.
    connect(s, &http::FileServer::connected, this, [this] {
        // Re-checked at delivery, since a queued event can arrive after the delegate was cleared.
        if (m_delegate)
            m_delegate->webServerDidConnect(this);
    });
    connect(s, &http::FileServer::disconnected, this, [this] {
        if (m_delegate)
            m_delegate->webServerDidDisconnect(this);
    });
    connect(s, &http::FileServer::fileDownloaded, this, [this](const QString &p) {
        if (m_delegate)
            m_delegate->webServerDidDownloadFile(this, p);
    });
    connect(s, &http::FileServer::fileUploaded, this, [this](const QString &p) {
        if (m_delegate)
            m_delegate->webServerDidUploadFile(this, p);
    });
    auto changed = [this] {
        if (m_delegate)
            m_delegate->webServerDidChangeItems(this);
    };
    connect(s, &http::FileServer::itemMoved, this, changed);
    connect(s, &http::FileServer::itemCopied, this, changed);
    connect(s, &http::FileServer::itemDeleted, this, changed);
    connect(s, &http::FileServer::directoryCreated, this, changed);
}

std::shared_ptr<const http::AccessPassword> WebServer::accessPassword()
{
    auto &defaults = platform::UserDefaults::standard();
    const QByteArray hash = defaults.stringForKey(Pref::TransferPasswordHash).toUtf8();
    // No stored hash means clients are not asked for a password.
    if (hash.isEmpty())
        return nullptr;
    return std::make_shared<http::AccessPassword>(defaults.stringForKey(Pref::TransferUser), hash,
                                                  QStringLiteral("Brevane"));
}

QString WebServer::addressLabel()
{
    const QUrl url = m_server ? m_server->serverURL() : QUrl();
    const QUrl bonjour = m_server ? m_server->bonjourServerURL() : QUrl();
    // A running server with a valid URL gets the address text; the Bonjour form puts the Bonjour
    // URL first, then the IP one.
    if (m_server && url.isValid() && !url.isEmpty()) {
        const bool dav = m_type == WebDAV;
        if (bonjour.isValid() && !bonjour.isEmpty())
            return text(dav ? "ADDRESS_WEBDAV_BONJOUR" : "ADDRESS_WEBSITE_BONJOUR")
                .arg(bonjour.toString(), url.toString());
        return text(dav ? "ADDRESS_WEBDAV_IP" : "ADDRESS_WEBSITE_IP").arg(url.toString());
    }
    // Without a Wi-Fi address this explanation replaces whatever error was recorded.
    if (wifiAddress().isEmpty())
        m_lastError = text("No WiFi address available");
    // Example: "Error: No WiFi address available, 8080".
    return QStringLiteral("Error: %1, %2").arg(m_lastError, m_address);
}

void WebServer::setListenAddress(const QString &address)
{
    // Empty means every IPv4 interface.
    g_listenAddress = address.isEmpty() ? QStringLiteral("0.0.0.0") : address;
}

QString WebServer::listenAddress() { return g_listenAddress; }

void WebServer::setPorts(quint16 primary, quint16 fallback)
{
    g_primaryPort = primary;
    g_fallbackPort = fallback;
}

quint16 WebServer::primaryPort() { return g_primaryPort; }
quint16 WebServer::fallbackPort() { return g_fallbackPort; }

void WebServer::setWifiAddressLookup(std::function<QString()> lookup) { g_wifiLookup = std::move(lookup); }

// An installed lookup wins; setting an empty function restores the real one.
QString WebServer::wifiAddress() { return g_wifiLookup ? g_wifiLookup() : http::LocalAddress::wifiIPv4(); }
