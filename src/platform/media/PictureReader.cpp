#include "PictureReader.h"

#include "MediaError.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <libheif/heif.h>

#include <memory>

namespace platform {

namespace {

QImage fitted(const QImage &image, const QSize &maxSize)
{
    if (image.isNull() || maxSize.isEmpty() || (image.width() <= maxSize.width() && image.height() <= maxSize.height()))
        return image;
    return image.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

Error unreadable(const QString &path, const QString &reason)
{
    return Error::make(
        Error::CocoaDomain, Error::FileReadCorruptFile,
        QStringLiteral("The picture \"%1\" couldn't be read (%2).").arg(QFileInfo(path).fileName(), reason));
}

QImage readHeif(const QString &path, const QSize &maxSize, Error *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = unreadable(path, reason);
        return QImage();
    };
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context)
        return fail(QStringLiteral("out of memory"));
    const QByteArray native = QFile::encodeName(path);
    heif_error err = heif_context_read_from_file(context.get(), native.constData(), nullptr);
    if (err.code != heif_error_Ok)
        return fail(QString::fromUtf8(err.message));
    heif_image_handle *rawHandle = nullptr;
    err = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (err.code != heif_error_Ok)
        return fail(QString::fromUtf8(err.message));
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle,
                                                                                    heif_image_handle_release);
    heif_image *rawImage = nullptr;
    // The decoder applies the file's rotation and mirroring by default.
    err = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (err.code != heif_error_Ok)
        return fail(QString::fromUtf8(err.message));
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    int stride = 0;
    const uint8_t *data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || width <= 0 || height <= 0)
        return fail(QStringLiteral("no picture data"));
    // Copy out of libheif's buffer before it is released.
    const QImage wrapped(data, width, height, stride, QImage::Format_RGBA8888);
    return fitted(wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied), maxSize);
}

} // namespace

bool PictureReader::isHeif(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(32);
    const heif_filetype_result type =
        heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()));
    return type == heif_filetype_yes_supported || type == heif_filetype_maybe;
}

QImage PictureReader::read(const QString &path, const QSize &maxSize, Error *error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                                 QStringLiteral("The file \"%1\" doesn't exist.").arg(info.fileName()));
        return {};
    }
    if (isHeif(path))
        return readHeif(path, maxSize, error);

    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // Let the decoder skip detail we would throw away (JPEG decodes at 1/2, 1/4, 1/8).
    if (size.isValid() && !maxSize.isEmpty() && (size.width() > maxSize.width() || size.height() > maxSize.height()) &&
        !(reader.transformation() & QImageIOHandler::TransformationRotate90))
        reader.setScaledSize(size.scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = unreadable(path, reader.errorString());
        return {};
    }
    return fitted(image, maxSize);
}

} // namespace platform
