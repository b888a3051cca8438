#pragma once

#include "platform/foundation/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace platform {

// One picture or video of the photo library.
struct PhotoAsset {
    enum class Type {
        Image,
        Video
    };
    QString path;
    QString fileName; // the name the asset was taken under
    Type type = Type::Image;
    QDateTime creationDate;
    qint64 size = 0;
};

// The photo library: the user's Pictures and Videos folders (XDG user
// directories), read as one library of pictures and videos, newest first.
// Sub-folders count (to a bounded depth); hidden files and other files do not.
class PhotoLibrary {
public:
    static constexpr int MaxAssets = 100000;
    static constexpr int MaxDepth = 16;

    // The folders read; the XDG Pictures and Videos folders unless set.
    static QStringList folders();
    static void setFolders(const QStringList &paths);
    // The library exists when one of its folders does.
    static bool isAvailable();
    static QList<PhotoAsset> assets(const std::atomic<bool> *cancel = nullptr);
    static bool isImageExtension(const QString &extension);
    static bool isVideoExtension(const QString &extension);
};

// The camera source: available when Qt Multimedia finds a video input.
class Camera {
public:
    static bool isAvailable();
    // Fixes the answer (tests stand in a camera, or take it away); nullopt
    // asks the system again.
    static void setAvailableOverride(std::optional<bool> available);
};

} // namespace platform
