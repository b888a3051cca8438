#include "WebEngineSetup.h"

#include "WebArchiveSchemeHandler.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace WebEngineSetup {

namespace {
bool g_prepared = false;
}

void prepare()
{
    if (g_prepared)
        return;
    g_prepared = true;
    QWebEngineUrlScheme scheme(WebArchiveSchemeHandler::scheme());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // Neither local nor allowed to reach local files: an archive's pages are
    // as untrusted as any site, each archive its own origin.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox")) {
            flags += flags.isEmpty() ? "--no-sandbox" : " --no-sandbox";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
}

bool prepared() { return g_prepared; }

QWebEngineProfile *makeProfile(const QString &storagePath, const QString &cachePath, QObject *parent)
{
    auto *profile = new QWebEngineProfile(QStringLiteral("Browser"), parent);
    profile->setPersistentStoragePath(storagePath);
    profile->setCachePath(cachePath);
    QWebEngineSettings *s = profile->settings();
    // A page from a file shows the pictures and styles beside it; the page's
    // interceptor keeps it to its own folder (WebArchiveSchemeHandler).
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setDefaultTextEncoding(QStringLiteral("utf-8"));
    return profile;
}

} // namespace WebEngineSetup
