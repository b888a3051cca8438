#include "BVAppDelegate.h"

#include "BVDelegate.h"
#include "FileNaming.h"
#include "PreferenceKeys.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/UserDefaults.h"

#include <QFileInfo>
#include <QSet>

using platform::UserDefaults;

BVAppDelegate::BVAppDelegate(QObject *parent) : QObject(parent) {}

namespace {

QVariantMap loadPage(const QString &page, const QString &bundlePath, QSet<QString> &visiting)
{
    QVariantMap result;
    const QString path = bundlePath + QLatin1Char('/') + page;
    // A pane that (directly or not) includes itself would never end.
    if (visiting.contains(path))
        return result;
    visiting.insert(path);
    const auto plist = platform::Plist::readFile(path);
    if (!plist || plist->typeId() != QMetaType::QVariantMap) {
        visiting.remove(path);
        return result;
    }
    const QVariant specifiers = plist->toMap().value(QStringLiteral("PreferenceSpecifiers"));
    for (const QVariant &item : specifiers.toList()) {
        const QVariantMap spec = item.toMap();
        if (spec.value(QStringLiteral("Type")).toString() == QLatin1String("PSChildPaneSpecifier")) {
            const QString file = spec.value(QStringLiteral("File")).toString();
            if (!file.isEmpty()) {
                const QVariantMap child = loadPage(file, bundlePath, visiting);
                for (auto it = child.cbegin(); it != child.cend(); ++it)
                    result.insert(it.key(), it.value());
            }
            continue;
        }
        const QString key = spec.value(QStringLiteral("Key")).toString();
        const QVariant value = spec.value(QStringLiteral("DefaultValue"));
        if (!key.isEmpty() && value.isValid())
            result.insert(key, value);
    }
    visiting.remove(path);
    return result;
}

} // namespace

QVariantMap BVAppDelegate::loadDefaultsFromSettingsPage(const QString &page, const QString &bundlePath)
{
    QSet<QString> visiting;
    return loadPage(page, bundlePath, visiting);
}

bool BVAppDelegate::didFinishLaunching()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString bundle = platform::Bundle::pathForResource(QStringLiteral("Settings.bundle"));
    if (!bundle.isEmpty())
        defaults.registerDefaults(loadDefaultsFromSettingsPage(QStringLiteral("Root.plist"), bundle));
    defaults.setString(Pref::BVVersion, platform::Bundle::shortVersionString());
    defaults.synchronize();
    m_theUrl.clear();
    return true;
}

bool BVAppDelegate::openURL(const QUrl &url)
{
    m_theUrl = url;
    BVDelegate *coordinator = BVDelegate::sharedBrevane();
    coordinator->setSendURL(url);
    coordinator->continueStart(this);
    return true;
}

QUrl BVAppDelegate::receiveDocument(const QString &path)
{
    const QFileInfo source(path);
    if (!source.exists() || source.isDir())
        return {};
    const QString inbox = platform::AppHome::inbox();
    platform::FileManager::createDirectory(inbox);
    const QString target = FileNaming::uniqueName(inbox + QLatin1Char('/') + source.fileName());
    if (platform::FileManager::copyItem(source.absoluteFilePath(), target))
        return {};
    const QUrl url = QUrl::fromLocalFile(target);
    openURL(url);
    return url;
}

void BVAppDelegate::applicationWillResignActive()
{
    m_theUrl.clear();
}

void BVAppDelegate::applicationDidBecomeActive()
{
    BVDelegate::sharedBrevane()->setSendURL(m_theUrl);
    m_theUrl.clear();
}

void BVAppDelegate::applicationWillTerminate()
{
    UserDefaults::standard().synchronize();
    m_theUrl.clear();
}
