#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// Reads still pictures from files: every format Qt reads (PNG, JPEG, ...),
// plus HEIC/HEIF through libheif. Pictures come upright (EXIF orientation and
// HEIF transforms applied) and, when `maxSize` is not empty, fitted inside it
// with their aspect kept; large JPEGs are decoded at a reduced scale. Safe on
// any thread.
class PictureReader {
public:
    static QImage read(const QString &path, const QSize &maxSize = {}, Error *error = nullptr);
    static bool isHeif(const QString &path);
};

} // namespace platform
