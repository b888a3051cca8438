#pragma once

#include <QHash>
#include <QImage>
#include <QString>

// Type icons by file extension, from the desktop's icon theme (the MIME type
// of the extension, then its generic icon, then a plain document), square at
// the asked size. The cache holds its icons weakly: an icon that no entry
// shows any more is dropped at the next lookup. Main thread only (icon themes
// are read there).
class FileIconCache {
public:
    explicit FileIconCache(int size = 128, qreal devicePixelRatio = 1.0);

    QImage iconForExtension(const QString &extension);
    // Number of icons still held by someone besides the cache.
    int liveCount();

    // The theme icon for an extension at `size` points, uncached.
    static QImage themeIcon(const QString &extension, int size, qreal devicePixelRatio = 1.0);
    // A named theme icon (e.g. "folder"), uncached; null when the theme has none.
    static QImage namedThemeIcon(const QString &name, int size, qreal devicePixelRatio = 1.0);

private:
    void prune();

    int m_size;
    qreal m_ratio;
    QHash<QString, QImage> m_icons;
};
