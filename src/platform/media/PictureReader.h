#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QImageReader;

namespace platform {

/*
 * The one place that decides which pictures the program opens, and reads
 * them. A file is a picture when its first bytes are those of a format in
 * formats(), whatever its name says; everything that shows or edits pictures
 * asks here, so they open the same files and refuse the same ones.
 *
 * A picture whose header declares more than MaximumPixels pixels is refused
 * before any pixel is decoded, so a small file cannot make us allocate
 * gigabytes. Pictures come upright (EXIF orientation and HEIF transforms
 * applied). Everything here is safe on any thread, and reads files: call it
 * from a worker.
 */
class PictureReader {
public:
    // Four bytes a pixel, for the picture and an edited copy: under a gigabyte.
    static constexpr qint64 MaximumPixels = 120'000'000;

    struct Format {
        QByteArray name;       // as Qt's readers name it ("png", "jpeg", "webp", ...; "heif" for HEIC/HEIF)
        QStringList extensions; // lower case, the usual first
        bool mayAnimate = false;
    };
    static const QList<Format> &formats();
    // The format whose first bytes `head` are (64 bytes are enough); empty when none.
    static QByteArray formatOfHead(const QByteArray &head);
    static QByteArray formatOfFile(const QString &path);
    // The name ends in the extension of one of the formats (any case).
    static bool hasPictureExtension(const QString &fileName);
    // The format the name's extension stands for; empty when none.
    static QByteArray formatOfName(const QString &fileName);
    // A WebP file whose first bytes `head` (a few kilobytes) show lossless
    // pixels ("VP8L"), alone or after the extended header's other chunks.
    static bool isLosslessWebp(const QByteArray &head);

    // What a picture's header says, without decoding its pixels.
    struct Info {
        QByteArray format;
        QSize size; // upright
        bool animated = false; // more than one frame
        Error error; // why it cannot be opened (not a picture, too large, damaged header)
        bool isValid() const { return !error && !format.isEmpty(); }
    };
    static Info inspect(const QString &path);
    static Info inspectData(const QByteArray &data);

    // The whole picture, fitted inside `maxSize` when that is not empty (large
    // JPEGs decode at a reduced scale). A null image and `error` when it
    // cannot be opened or decoded.
    static QImage read(const QString &path, const QSize &maxSize = {}, Error *error = nullptr);
    static bool isHeif(const QString &path);
    // Sets up a reader the way every picture is read here: format from the
    // content, upright, and an allocation limit that admits MaximumPixels.
    static void configure(QImageReader &reader);
};

} // namespace platform
