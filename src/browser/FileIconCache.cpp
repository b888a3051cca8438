#include "FileIconCache.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStandardPaths>

namespace {

// Without a desktop session (a bare window manager, the offscreen platform)
// Qt knows neither the icon folders nor a theme: add the XDG icon folders and
// pick a theme that has document icons.
void ensureIconTheme()
{
    static const bool ready = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                            QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(dir))
                paths << dir;
        QIcon::setThemeSearchPaths(paths);
        if (!QIcon::hasThemeIcon(QStringLiteral("text-x-generic")))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(ready);
}

QImage render(const QIcon &icon, int size, qreal ratio)
{
    const int pixels = qRound(size * ratio);
    // A copy of its own: the pixmap stays in the icon engine's cache, and an
    // image sharing its data would never look unused to the weak cache.
    QImage image = icon.pixmap(QSize(pixels, pixels)).toImage().copy();
    if (image.isNull())
        return {};
    if (image.size() != QSize(pixels, pixels))
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

FileIconCache::FileIconCache(int size, qreal devicePixelRatio) : m_size(size), m_ratio(devicePixelRatio) {}

QImage FileIconCache::iconForExtension(const QString &extension)
{
    prune();
    const QString key = QStringLiteral("fileicon_%1.png").arg(extension.toLower());
    auto it = m_icons.constFind(key);
    if (it != m_icons.constEnd())
        return *it;
    const QImage icon = themeIcon(extension, m_size, m_ratio);
    if (!icon.isNull())
        m_icons.insert(key, icon);
    return icon;
}

int FileIconCache::liveCount()
{
    prune();
    return int(m_icons.size());
}

void FileIconCache::prune()
{
    // An image whose data only the cache references is no longer shown.
    for (auto it = m_icons.begin(); it != m_icons.end();) {
        if (it->isDetached())
            it = m_icons.erase(it);
        else
            ++it;
    }
}

QImage FileIconCache::namedThemeIcon(const QString &name, int size, qreal devicePixelRatio)
{
    ensureIconTheme();
    if (!QIcon::hasThemeIcon(name))
        return {};
    return render(QIcon::fromTheme(name), size, devicePixelRatio);
}

QImage FileIconCache::themeIcon(const QString &extension, int size, qreal devicePixelRatio)
{
    ensureIconTheme();
    QStringList names;
    if (!extension.isEmpty()) {
        const QMimeType type =
            QMimeDatabase().mimeTypeForFile(QStringLiteral("fileicon.") + extension, QMimeDatabase::MatchExtension);
        names << type.iconName() << type.genericIconName();
        for (const QString &parent : type.allAncestors())
            names << QString(parent).replace(QLatin1Char('/'), QLatin1Char('-'));
    }
    names << QStringLiteral("text-x-generic") << QStringLiteral("application-x-generic");
    for (const QString &name : std::as_const(names)) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return render(QIcon::fromTheme(name), size, devicePixelRatio);
    }
    return {};
}
