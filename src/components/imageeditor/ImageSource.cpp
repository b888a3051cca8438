#include "ImageSource.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/PictureReader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

#include <condition_variable>
#include <mutex>

using platform::Error;

struct ImageSource::State {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    QImage full;
    Error error;
};

namespace {

Error undecodable(const QString &name, const QString &reason)
{
    QString text = name.isEmpty() ? QStringLiteral("The picture cannot be decoded.")
                                  : QStringLiteral("The picture \"%1\" cannot be decoded.").arg(name);
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + reason;
    return Error::make(Error::CocoaDomain, Error::FileReadCorruptFile, text);
}

// The formats the editor works in: 32 bits a pixel, converted in place where
// the depth allows.
QImage normalized(QImage image)
{
    const QImage::Format want = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (image.format() == want || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    if (image.depth() == 32) {
        image.convertTo(want);
        return image;
    }
    return image.convertToFormat(want);
}

QImage scaledPreview(const QImage &image, const QSize &bound)
{
    if (bound.isEmpty() || (image.width() <= bound.width() && image.height() <= bound.height()))
        return image;
    return image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void configure(QImageReader &reader)
{
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    // Our own limit on pixels is checked first; this one only has to admit it.
    reader.setAllocationLimit(int(ImageSource::maxPixels() * 4 / (1024 * 1024)) + 1);
}

} // namespace

ImageSource::ImageSource() : m_state(std::make_shared<State>()) {}

ImageSource::~ImageSource() = default;

std::unique_ptr<ImageSource> ImageSource::open(const QString &path, const QSize &previewBound, Error *error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                                 QStringLiteral("The file \"%1\" doesn't exist.").arg(info.fileName()));
        return nullptr;
    }
    if (platform::PictureReader::isHeif(path)) {
        Error readError;
        QImage image = platform::PictureReader::read(path, {}, &readError);
        if (image.isNull()) {
            if (error)
                *error = undecodable(info.fileName(), readError.description);
            return nullptr;
        }
        return fromImage(image, previewBound);
    }
    return openReader(path, {}, previewBound, error);
}

std::unique_ptr<ImageSource> ImageSource::openData(const QByteArray &data, const QSize &previewBound, Error *error)
{
    return openReader({}, data, previewBound, error);
}

std::unique_ptr<ImageSource> ImageSource::fromImage(const QImage &image, const QSize &previewBound)
{
    if (image.isNull())
        return nullptr;
    std::unique_ptr<ImageSource> source(new ImageSource);
    source->setFull(normalized(image), previewBound);
    return source;
}

std::unique_ptr<ImageSource> ImageSource::openReader(const QString &path, const QByteArray &data,
                                                     const QSize &previewBound, Error *error)
{
    const QString name = QFileInfo(path).fileName();
    QBuffer buffer;
    QImageReader reader;
    if (path.isEmpty()) {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(path);
    }
    configure(reader);
    QSize raw = reader.size();
    if (!reader.canRead() || !raw.isValid() || raw.isEmpty()) {
        if (error)
            *error = undecodable(name, reader.errorString());
        return nullptr;
    }
    if (qint64(raw.width()) * raw.height() > maxPixels()) {
        if (error)
            *error = undecodable(name, QStringLiteral("At %1 × %2 pixels it is larger than the editor can hold.")
                                           .arg(raw.width())
                                           .arg(raw.height()));
        return nullptr;
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? raw.transposed() : raw;

    std::unique_ptr<ImageSource> source(new ImageSource);
    const bool large = !previewBound.isEmpty() &&
                       (upright.width() > previewBound.width() || upright.height() > previewBound.height());
    if (!large || !reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // Small, or a format that would decode fully for a preview anyway.
        QImage image = reader.read();
        if (image.isNull()) {
            if (error)
                *error = undecodable(name, reader.errorString());
            return nullptr;
        }
        source->setFull(normalized(std::move(image)), previewBound);
        return source;
    }
    reader.setScaledSize(raw.scaled(turned ? previewBound.transposed() : previewBound, Qt::KeepAspectRatio)
                             .expandedTo(QSize(1, 1)));
    QImage preview = reader.read();
    if (preview.isNull()) {
        if (error)
            *error = undecodable(name, reader.errorString());
        return nullptr;
    }
    source->m_size = upright;
    source->m_preview = normalized(std::move(preview));
    // The full decode starts once the main loop turns again, so that it does
    // not compete with drawing the first frame; full() starts it at once.
    source->m_path = path;
    source->m_data = data;
    QPointer<ImageSource> self(source.get());
    platform::Dispatch::main([self] {
        if (self)
            self->startFullDecode();
    });
    return source;
}

void ImageSource::setFull(const QImage &image, const QSize &previewBound)
{
    m_size = image.size();
    m_preview = scaledPreview(image, previewBound);
    std::lock_guard lock(m_state->mutex);
    m_state->full = image;
    m_state->started = true;
    m_state->finished = true;
}

void ImageSource::startFullDecode()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->started)
            return;
        m_state->started = true;
    }
    const QString path = m_path;
    const QByteArray data = m_data;
    m_data = QByteArray();
    std::weak_ptr<State> weak = m_state;
    QPointer<ImageSource> self(this);
    const QSize expected = m_size;
    platform::Dispatch::global([weak, self, path, data, expected] {
        if (weak.expired())
            return;
        QBuffer buffer;
        QImageReader reader;
        if (path.isEmpty()) {
            buffer.setData(data);
            buffer.open(QIODevice::ReadOnly);
            reader.setDevice(&buffer);
        } else {
            reader.setFileName(path);
        }
        configure(reader);
        QImage image = normalized(reader.read());
        Error error;
        if (image.isNull())
            error = undecodable(QFileInfo(path).fileName(), reader.errorString());
        else if (image.size() != expected)
            error = undecodable(QFileInfo(path).fileName(), QStringLiteral("Its size changed while it was read."));
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->full = error ? QImage() : std::move(image);
            state->error = error;
            state->finished = true;
            state->done.notify_all();
        }
        platform::Dispatch::main([self] {
            if (self)
                Q_EMIT self->fullLoaded();
        });
    });
}

bool ImageSource::isFullLoaded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

QImage ImageSource::full()
{
    startFullDecode();
    std::unique_lock lock(m_state->mutex);
    m_state->done.wait(lock, [this] { return m_state->finished; });
    return m_state->full;
}

Error ImageSource::fullError() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->error;
}
