/*
 * Owns the upload-page and WebDAV servers as a pair and starts or stops them together.
 * enable(true) resolves the folder through servedFolder, compares folder and credentials with
 * those of the running pair and rebuilds the pair when either differs; enable(false) stops both.
 * The idle hook is told true after each start and false after each stop.
 */
#include "TransferServers.h"

#include "WebServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/IdleInhibitor.h"
#include "platform/foundation/UserDefaults.h"
#include "vocabulary/PreferenceKeys.h"

#include <QFileInfo>
#include <QUrl>

TransferServers::TransferServers()
    : m_idleHook([](bool keepAwake) {
          // The default hook keeps the platform idle timer off while the servers run.
          platform::IdleInhibitor::setIdleTimerDisabled(keepAwake, QStringLiteral("Wi-Fi transfer is on"));
      })
{}

// Stopping here also releases the idle inhibition.
TransferServers::~TransferServers() { enable(false); }

QString TransferServers::servedFolder()
{
    auto &defaults = platform::UserDefaults::standard();
    const QUrl stored = defaults.urlForKey(Pref::WebServerDirectory);
    // A stored URL that is not a local file counts as none stored.
    const QString path = stored.isLocalFile() ? stored.toLocalFile() : QString();
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return QFileInfo(path).absoluteFilePath();
    // None stored, or the folder is gone: the documents folder, stored.
    const QString documents = platform::AppHome::documents();
    defaults.setURL(Pref::WebServerDirectory, QUrl::fromLocalFile(documents));
    defaults.synchronize();
    return documents;
}

QString TransferServers::enable(bool on)
{
    if (!on) {
        // Already off: returns without calling the idle hook again.
        if (!m_website && !m_webdav)
            return {};
        if (m_website)
            m_website->setType(WebServer::None, {});
        if (m_webdav)
            m_webdav->setType(WebServer::None, {});
        m_website.reset();
        m_webdav.reset();
        m_folder.clear();
        if (m_idleHook)
            m_idleHook(false);
        return {};
    }
    const QString folder = servedFolder();
    auto &defaults = platform::UserDefaults::standard();
    const QString credentials =
        defaults.stringForKey(Pref::TransferUser) + QLatin1Char('\n') + defaults.stringForKey(Pref::TransferPasswordHash);
    // Running on another folder (a new choice, or one that was removed and
    // replaced) or with other credentials: both servers start again.
    if (folder != m_folder || credentials != m_credentials) {
        if (m_website)
            m_website->setType(WebServer::None, {});
        if (m_webdav)
            m_webdav->setType(WebServer::None, {});
        m_website.reset();
        m_webdav.reset();
    }
    m_folder = folder;
    m_credentials = credentials;
    // The upload page is created first so it gets the primary port, and WebDAV, finding that port
    // taken, moves to the fallback.
    if (!m_website) {
        m_website = std::make_unique<WebServer>();
        m_website->setType(WebServer::Website, folder);
    }
    if (!m_webdav) {
        m_webdav = std::make_unique<WebServer>();
        m_webdav->setType(WebServer::WebDAV, folder);
    }
    if (m_idleHook)
        m_idleHook(true);
    // Each call, also one that restarted nothing, recomputes both labels.
    return QStringLiteral("Web Server: %1\nWebDAV: %2").arg(m_website->addressLabel(), m_webdav->addressLabel());
}
