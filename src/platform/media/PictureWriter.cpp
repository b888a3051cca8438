/*
 * Turns a QImage into the bytes of a picture file in a named format and returns them in memory;
 * nothing is written to disk. write() checks the image and canWrite(), clamps the quality, then
 * hands off either to libheif's HEVC encoder for "heif" or to QImageWriter for the other formats.
 * The HEIF path copies the pixels row by row into a libheif image, encodes it, and collects the
 * output through a callback that appends to a QByteArray. Failures are reported as encoding errors
 * named with displayName().
 */
#include "PictureWriter.h"

#include <QBuffer>
#include <QImageWriter>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace platform {

namespace {

Error cannotEncode(const QByteArray &format, const QString &reason)
{
    return Error::make(
        Error::CocoaDomain, Error::FileWriteUnknown,
        QStringLiteral("The picture could not be encoded as %1 (%2).").arg(PictureWriter::displayName(format), reason));
}

// Writes into a QByteArray through a QBuffer. Quality is passed only for JPEG and WebP.
QByteArray writeWithQt(const QImage &image, const QByteArray &format, int quality, Error *error)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "jpeg" || format == "webp")
        writer.setQuality(quality);
    if (format == "tiff")
        writer.setCompression(1); // LZW: lossless, and far smaller than none
    if (!writer.write(image)) {
        if (error)
            *error = cannotEncode(format, writer.errorString());
        return {};
    }
    return data;
}

using HeifContext = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using HeifImage = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// libheif's writer callback. userdata is the QByteArray given to heif_context_write(), and each
// call appends the next piece of the file; the callback always reports success.
heif_error appendTo(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// HEVC in a HEIF container; transparency kept when the picture has any.
QByteArray writeHeif(const QImage &picture, int quality, Error *error)
{
    const auto fail = [&](const char *message) {
        if (error)
            *error = cannotEncode("heif", QString::fromUtf8(message));
        return QByteArray();
    };
    const bool alpha = picture.hasAlphaChannel();
    // Converted to plain 8-bit RGB or RGBA, so each row holds exactly width × 3 or × 4 bytes, the
    // layout of libheif's interleaved plane.
    const QImage image = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return fail("no picture");
    heif_image *raw = nullptr;
    heif_error err = heif_image_create(image.width(), image.height(), heif_colorspace_RGB,
                                       alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw);
    if (err.code != heif_error_Ok)
        return fail(err.message);
    HeifImage heifImage(raw, heif_image_release);
    err = heif_image_add_plane(raw, heif_channel_interleaved, image.width(), image.height(), 8);
    if (err.code != heif_error_Ok)
        return fail(err.message);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    if (!plane)
        return fail("no picture plane");
    // Rows are copied one at a time because QImage pads each line to four bytes and libheif has
    // its own stride. A 1001-pixel RGB row is 3003 bytes of data inside a 3004-byte QImage line.
    const size_t rowBytes = size_t(image.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), image.constScanLine(y), rowBytes);

    HeifContext context(heif_context_alloc(), heif_context_free);
    heif_encoder *encoder = nullptr;
    // Assigning inside the condition keeps err for the message. A failed allocation has no libheif
    // error, so fixed text is used instead.
    if (!context ||
        (err = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder)).code !=
            heif_error_Ok)
        return fail(context ? err.message : "out of memory");
    heif_encoder_set_lossy_quality(encoder, quality);
    // x265's default preset ("slow") takes over a minute for a 12-megapixel
    // photo on two busy cores; "fast" is several times quicker for nearly
    // the same size. An encoder without presets keeps its own pace.
    heif_encoder_set_parameter_string(encoder, "preset", "fast");
    err = heif_context_encode_image(context.get(), raw, encoder, nullptr, nullptr);
    // The encoder is released straight after encoding, whether or not it succeeded; writing the
    // context below does not use it.
    heif_encoder_release(encoder);
    if (err.code != heif_error_Ok)
        return fail(err.message);
    QByteArray data;
    // The first field is the version of the writer struct.
    heif_writer writer{1, appendTo};
    err = heif_context_write(context.get(), &writer, &data);
    if (err.code != heif_error_Ok)
        return fail(err.message);
    return data;
}

} // namespace

// HEIF needs an HEVC encoder built into libheif. Other formats need a Qt writer plugin, and that
// list is read once and kept.
bool PictureWriter::canWrite(const QByteArray &format)
{
    if (format.isEmpty())
        return false;
    if (format == "heif")
        return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
    static const QList<QByteArray> qtFormats = QImageWriter::supportedImageFormats();
    return qtFormats.contains(format);
}

QByteArray PictureWriter::write(const QImage &image, const QByteArray &format, int quality, Error *error)
{
    if (image.isNull() || !canWrite(format)) {
        if (error)
            *error = cannotEncode(format,
                                  image.isNull() ? QStringLiteral("no picture")
                                                 : QStringLiteral("this format is not written here"));
        return {};
    }
    // A negative quality means the default, and anything above 100 is capped: -1 gives 90, 150
    // gives 100, and 75 stays 75.
    const int q = quality < 0 ? DefaultQuality : std::min(quality, 100);
    return format == "heif" ? writeHeif(image, q, error) : writeWithQt(image, format, q, error);
}

// Turns Qt's format names into the ones people know: "heif" becomes "HEIC", "webp" becomes "WebP",
// and the rest are upper-cased, so "jpeg" gives "JPEG".
QString PictureWriter::displayName(const QByteArray &format)
{
    if (format == "heif")
        return QStringLiteral("HEIC");
    if (format == "webp")
        return QStringLiteral("WebP");
    return QString::fromLatin1(format).toUpper();
}

} // namespace platform
