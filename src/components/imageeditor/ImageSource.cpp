/*
 * Opens a picture in two stages. First, decodeHead reads the header and a preview, or the whole
 * picture when it is small, cannot be scaled while decoding, or is HEIF. That runs either on the
 * calling thread (open, openData) or on a global queue, with the result posted to the main thread
 * (load, loadData, then finishLoading). apply copies that result into the source, and requestFull
 * then starts a second worker decode of the full image unless it is already there. The full image
 * and its error live in a shared State behind a mutex and condition variable; the worker holds it
 * only weakly and reaches the source through a QPointer.
 */
#include "ImageSource.h"

#include "platform/foundation/Dispatch.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

#include <condition_variable>
#include <mutex>

using platform::Error;
using platform::PictureReader;

// This is shared with the full-decode worker. started keeps a second decode from starting,
// finished is set once under the mutex together with full and error, and done wakes waitForFull.
struct ImageSource::State {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    QImage full;
    Error error;
};

// What a worker learns from a picture's header and first decode.
struct ImageSource::Opened {
    Error error;
    QSize size;
    QImage preview;
    // When this is non-null, apply hands it to setFull and no second decode ever starts.
    QImage full; // when the whole picture was decoded for the preview
    bool animated = false;
    QByteArray format;
};

namespace {

Error undecodable(const QString &name, const QString &reason)
{
    // An empty name gives the generic sentence, and a reason is appended after a space. Every
    // failure passed through here is reported as FileReadCorruptFile.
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
    // Premultiplied ARGB is kept as it is. Other 32-bit formats convert in place, and any other
    // depth makes a converted copy; for example, an 8-bit indexed picture without alpha becomes a
    // new RGB32 image.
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
    // The picture is returned unscaled when the bound is empty or the picture already fits. For
    // example, 4000x3000 in a 1000x1000 bound becomes 1000x750.
    if (bound.isEmpty() || (image.width() <= bound.width() && image.height() <= bound.height()))
        return image;
    return image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A reader on the file, or on `data` through `buffer`.
void setUp(QImageReader &reader, QBuffer &buffer, const QString &path, const QByteArray &data, const QByteArray &format)
{
    // An empty path means the bytes are read through `buffer`, which must outlive the reader. Both
    // callers keep the two side by side on the stack.
    if (path.isEmpty()) {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(path);
    }
    reader.setFormat(format);
    PictureReader::configure(reader);
}

} // namespace

ImageSource::ImageSource() : m_state(std::make_shared<State>()) {}

ImageSource::~ImageSource() = default;

ImageSource::Opened ImageSource::decodeHead(const QString &path, const QByteArray &data, const QSize &previewBound)
{
    Opened out;
    const QString name = QFileInfo(path).fileName();
    // The header is inspected first, so oversized or unreadable pictures are refused before any
    // pixels are decoded.
    const PictureReader::Info info = path.isEmpty() ? PictureReader::inspectData(data) : PictureReader::inspect(path);
    if (!info.isValid()) {
        // A missing file keeps its own error; every other invalid result is rewrapped with the
        // inspector's description as the reason.
        out.error = info.error.code == Error::FileNoSuchFile ? info.error : undecodable(name, info.error.description);
        return out;
    }
    out.animated = info.animated;
    out.format = info.format;
    // HEIF is decoded whole by PictureReader::read rather than by QImageReader, so its preview is
    // the full picture scaled down and no second decode follows.
    if (info.format == "heif") {
        Error readError;
        out.full = PictureReader::read(path, {}, &readError);
        if (out.full.isNull())
            out.error = undecodable(name, readError.description);
        out.full = normalized(out.full);
        out.size = out.full.size();
        out.preview = scaledPreview(out.full, previewBound);
        return out;
    }
    QBuffer buffer;
    QImageReader reader;
    setUp(reader, buffer, path, data, info.format);
    const QSize raw = reader.size();
    // With a 90-degree orientation tag, the stored picture is turned relative to upright, so the
    // bound is transposed before scaling. For example, a stored 4000x3000 with a 1000x1600 bound
    // scales into 1600x1000, giving 1333x1000, which is 1000x1333 once upright.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    out.size = info.size;
    const bool large = !previewBound.isEmpty() &&
                       (info.size.width() > previewBound.width() || info.size.height() > previewBound.height());
    if (!large || !reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // Small, or a format that would decode fully for a preview anyway.
        QImage image = reader.read();
        if (image.isNull()) {
            out.error = undecodable(name, reader.errorString());
            return out;
        }
        out.full = normalized(std::move(image));
        out.size = out.full.size();
        out.preview = scaledPreview(out.full, previewBound);
        return out;
    }
    reader.setScaledSize(raw.scaled(turned ? previewBound.transposed() : previewBound, Qt::KeepAspectRatio)
                             .expandedTo(QSize(1, 1)));
    QImage preview = reader.read();
    if (preview.isNull()) {
        out.error = undecodable(name, reader.errorString());
        return out;
    }
    // Only the preview is set here and full stays null, so a full decode follows through made or
    // finishLoading.
    out.preview = normalized(std::move(preview));
    return out;
}

void ImageSource::apply(Opened opened)
{
    // On failure nothing else is copied, so size, preview and format keep their previous values.
    if (opened.error) {
        m_status = Status::Failed;
        m_error = opened.error;
        return;
    }
    m_status = Status::Ready;
    m_animated = opened.animated;
    m_format = opened.format;
    if (!opened.full.isNull()) {
        // The preview was made on the worker too.
        setFull(opened.full, opened.preview);
        // The whole picture is already held, so the raw bytes are dropped.
        m_data = QByteArray();
        return;
    }
    m_size = opened.size;
    m_preview = std::move(opened.preview);
}

std::unique_ptr<ImageSource> ImageSource::made(Opened opened, const QString &path, const QByteArray &data,
                                               Error *error)
{
    if (opened.error) {
        if (error)
            *error = opened.error;
        return nullptr;
    }
    std::unique_ptr<ImageSource> source(new ImageSource);
    source->m_path = path;
    source->m_data = data;
    source->apply(std::move(opened));
    if (!source->isFullLoaded()) {
        // The full decode starts once the main loop turns again, so that it
        // does not compete with drawing the first frame; full() starts it at once.
        QPointer<ImageSource> self(source.get());
        // The QPointer covers a source destroyed before the posted call runs.
        platform::Dispatch::main([self] {
            if (self)
                self->requestFull();
        });
    }
    return source;
}

std::unique_ptr<ImageSource> ImageSource::open(const QString &path, const QSize &previewBound, Error *error)
{
    return made(decodeHead(path, {}, previewBound), path, {}, error);
}

std::unique_ptr<ImageSource> ImageSource::openData(const QByteArray &data, const QSize &previewBound, Error *error)
{
    return made(decodeHead({}, data, previewBound), {}, data, error);
}

std::unique_ptr<ImageSource> ImageSource::load(const QString &path, const QSize &previewBound)
{
    std::unique_ptr<ImageSource> source(new ImageSource);
    // A source stays Loading until finishLoading, and requestFull and waitForFull do nothing on it
    // meanwhile.
    source->m_status = Status::Loading;
    source->m_path = path;
    const QPointer<ImageSource> self(source.get());
    platform::Dispatch::global([self, path, previewBound] {
        Opened opened = decodeHead(path, {}, previewBound);
        platform::Dispatch::main([self, opened = std::move(opened)]() mutable {
            if (self) // else closed before it was read
                self->finishLoading(std::move(opened));
        });
    });
    return source;
}

std::unique_ptr<ImageSource> ImageSource::loadData(const QByteArray &data, const QSize &previewBound,
                                                   const QString &name)
{
    std::unique_ptr<ImageSource> source(new ImageSource);
    source->m_status = Status::Loading;
    source->m_data = data;
    const QPointer<ImageSource> self(source.get());
    platform::Dispatch::global([self, data, previewBound, name] {
        Opened opened = decodeHead({}, data, previewBound);
        // Data has no file name, so the caller's name is put into the message, with the first
        // error's description kept as the reason.
        if (opened.error && !name.isEmpty())
            opened.error = undecodable(name, opened.error.description);
        platform::Dispatch::main([self, opened = std::move(opened)]() mutable {
            if (self)
                self->finishLoading(std::move(opened));
        });
    });
    return source;
}

void ImageSource::finishLoading(Opened opened)
{
    apply(std::move(opened));
    if (m_status == Status::Failed) {
        Q_EMIT failed(m_error);
        return;
    }
    const QPointer<ImageSource> self(this);
    Q_EMIT ready();
    if (self) // a listener may close the picture
        requestFull();
}

std::unique_ptr<ImageSource> ImageSource::fromImage(const QImage &image, const QSize &previewBound)
{
    // A null image gives nullptr, with no error to report.
    if (image.isNull())
        return nullptr;
    std::unique_ptr<ImageSource> source(new ImageSource);
    const QImage full = normalized(image);
    source->setFull(full, scaledPreview(full, previewBound));
    return source;
}

void ImageSource::setFull(const QImage &image, const QImage &preview)
{
    m_size = image.size();
    m_preview = preview;
    // Setting both started and finished means requestFull never decodes again and waitForFull
    // returns at once.
    std::lock_guard lock(m_state->mutex);
    m_state->full = image;
    m_state->started = true;
    m_state->finished = true;
}

void ImageSource::requestFull()
{
    // Loading and Failed sources do nothing. started is checked and set within one locked section,
    // so repeated calls start a single decode.
    if (m_status != Status::Ready)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->started)
            return;
        m_state->started = true;
    }
    const QString path = m_path;
    const QByteArray data = m_data;
    // The worker keeps its own copy, so the source stops holding the encoded bytes once the decode
    // starts.
    m_data = QByteArray();
    // A weak reference lets the worker skip decoding, and skip writing its result, when the source
    // is gone.
    std::weak_ptr<State> weak = m_state;
    QPointer<ImageSource> self(this);
    const QSize expected = m_size;
    platform::Dispatch::global([weak, self, path, data, expected] {
        if (weak.expired())
            return;
        QBuffer buffer;
        QImageReader reader;
        // The format is found again: from the first 64 bytes for data, and from the file for a
        // path.
        setUp(reader, buffer, path, data, path.isEmpty() ? PictureReader::formatOfHead(data.left(64))
                                                         : PictureReader::formatOfFile(path));
        QImage image = normalized(reader.read());
        Error error;
        if (image.isNull())
            error = undecodable(QFileInfo(path).fileName(), reader.errorString());
        else if (image.size() != expected)
            error = undecodable(QFileInfo(path).fileName(), QStringLiteral("Its size changed while it was read."));
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            // On error full stays null, so full() returns null and fullError() says why.
            state->full = error ? QImage() : std::move(image);
            state->error = error;
            state->finished = true;
            state->done.notify_all();
        }
        // fullLoaded is posted after a failure too.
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

QImage ImageSource::full() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->finished ? m_state->full : QImage();
}

QImage ImageSource::waitForFull()
{
    if (m_status != Status::Ready)
        return {};
    requestFull();
    std::unique_lock lock(m_state->mutex);
    // The predicate makes this return at once once the decode has finished. Sources that are not
    // Ready returned earlier, because no decode would ever end this wait.
    m_state->done.wait(lock, [this] { return m_state->finished; });
    return m_state->full;
}

Error ImageSource::fullError() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->error;
}
