#include "TransferServers.h"

#include "WebServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/IdleInhibitor.h"
#include "platform/foundation/UserDefaults.h"
#include "vocabulary/PreferenceKeys.h"

#include <QUrl>

TransferServers::TransferServers()
    : m_idleHook([](bool keepAwake) {
          platform::IdleInhibitor::setIdleTimerDisabled(keepAwake, QStringLiteral("Wi-Fi transfer is on"));
      })
{}

TransferServers::~TransferServers() { enable(false); }

QString TransferServers::enable(bool on)
{
    if (!on) {
        if (!m_website && !m_webdav)
            return {};
        if (m_website)
            m_website->setType(WebServer::None, {});
        if (m_webdav)
            m_webdav->setType(WebServer::None, {});
        m_website.reset();
        m_webdav.reset();
        if (m_idleHook)
            m_idleHook(false);
        return {};
    }
    auto &defaults = platform::UserDefaults::standard();
    QUrl folderUrl = defaults.urlForKey(Pref::WebServerDirectory);
    if (folderUrl.isEmpty()) {
        folderUrl = QUrl::fromLocalFile(platform::AppHome::documents());
        defaults.setURL(Pref::WebServerDirectory, folderUrl);
        defaults.synchronize();
    }
    const QString folder = folderUrl.isLocalFile() ? folderUrl.toLocalFile() : folderUrl.toString();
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
    return QStringLiteral("Web Server: %1\nWebDAV: %2").arg(m_website->addressLabel(), m_webdav->addressLabel());
}
