#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QImage>

namespace platform {

/*
 * Encodes pictures in the formats PictureReader names ("png", "jpeg",
 * "webp", "tiff", "bmp", "ico", "heif"), with the settings a picture that
 * replaces a file should have: lossy formats at a high quality, TIFF with
 * lossless LZW compression, HEIF through libheif's HEVC encoder. GIF is
 * read but never written (canWrite() says so), as is any format whose
 * encoder is not installed. Safe on any thread; encoding a large picture
 * takes a while, so call it from a worker.
 */
class PictureWriter {
public:
    // The quality of lossy formats unless one is asked for.
    static constexpr int DefaultQuality = 90;
    // WebP at this quality is lossless.
    static constexpr int Lossless = 100;

    // Whether pictures can be written in `format` here.
    static bool canWrite(const QByteArray &format);
    // `image` in `format` at `quality` (0 to 100; below 0 is DefaultQuality).
    // Empty, and `error` set, when it cannot be encoded.
    static QByteArray write(const QImage &image, const QByteArray &format, int quality = -1, Error *error = nullptr);
    // The name a person knows the format by ("WebP", "HEIC", "GIF").
    static QString displayName(const QByteArray &format);
};

} // namespace platform
