#include "PictureAnimation.h"

#include "PictureReader.h"

#include "platform/foundation/Dispatch.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

#include <mutex>

namespace platform {

// The decoding side: one request at a time runs on a global queue (the
// animation asks for the next frame only once the last one has arrived), so
// the reader is never used by two threads at once.
struct PictureAnimation::Worker {
    QString path;
    QSize maxSize;
    std::mutex mutex;
    bool cancelled = false;
    std::unique_ptr<QImageReader> reader;
    bool started = false;
    int repeatsLeft = 0; // -1: forever
    int framesThisPass = 0;
    bool anyFrame = false;

    bool openReader()
    {
        reader = std::make_unique<QImageReader>(path);
        PictureReader::configure(*reader);
        const QSize size = reader->size();
        if (!size.isValid() || qint64(size.width()) * size.height() > PictureReader::MaximumPixels)
            return false;
        if (!maxSize.isEmpty() && (size.width() > maxSize.width() || size.height() > maxSize.height()))
            reader->setScaledSize(size.scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        framesThisPass = 0;
        return true;
    }

    Decoded next()
    {
        Decoded out;
        if (!started) {
            started = true;
            if (!openReader()) {
                out.error = Error::make(Error::CocoaDomain, Error::FileReadCorruptFile,
                                        QStringLiteral("The picture \"%1\" couldn't be read (%2).")
                                            .arg(QFileInfo(path).fileName(), reader->errorString()));
                return out;
            }
            repeatsLeft = reader->loopCount();
        }
        // Two tries: the rest of this pass, then the start of the next one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QImage frame = reader->canRead() ? reader->read() : QImage();
            if (!frame.isNull()) {
                ++framesThisPass;
                anyFrame = true;
                out.frame = std::move(frame);
                const int delay = reader->nextImageDelay();
                out.delayMs = delay < PictureAnimation::MinimumDelayMs ? PictureAnimation::ShortDelayMs : delay;
                return out;
            }
            // The pass has ended (or broken off): play again if the file asks
            // for it and the pass showed something.
            if (framesThisPass == 0 || repeatsLeft == 0)
                break;
            if (repeatsLeft > 0)
                --repeatsLeft;
            if (!openReader())
                break;
        }
        if (!anyFrame)
            out.error = Error::make(Error::CocoaDomain, Error::FileReadCorruptFile,
                                    QStringLiteral("The picture \"%1\" couldn't be read (%2).")
                                        .arg(QFileInfo(path).fileName(), reader->errorString()));
        out.end = true;
        return out;
    }
};

PictureAnimation::PictureAnimation(const QString &path, const QSize &maxSize, QObject *parent)
    : QObject(parent), m_worker(std::make_shared<Worker>())
{
    m_worker->path = path;
    m_worker->maxSize = maxSize;
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PictureAnimation::advance);
}

PictureAnimation::~PictureAnimation()
{
    std::lock_guard lock(m_worker->mutex);
    m_worker->cancelled = true;
}

void PictureAnimation::start()
{
    if (m_running)
        return;
    m_running = true;
    if (m_waiting) {
        show(*std::exchange(m_waiting, std::nullopt));
        return;
    }
    requestNext();
}

void PictureAnimation::stop()
{
    m_running = false;
    m_timer->stop();
}

void PictureAnimation::requestNext()
{
    if (m_requested)
        return;
    m_requested = true;
    const std::shared_ptr<Worker> worker = m_worker;
    const QPointer<PictureAnimation> self(this);
    Dispatch::global([worker, self] {
        Decoded decoded;
        {
            std::lock_guard lock(worker->mutex);
            if (worker->cancelled)
                return;
            decoded = worker->next();
        }
        Dispatch::main([self, decoded = std::move(decoded)] {
            if (self)
                self->received(decoded);
        });
    });
}

void PictureAnimation::received(const Decoded &decoded)
{
    m_requested = false;
    if (decoded.error) {
        m_running = false;
        Q_EMIT failed(decoded.error);
        return;
    }
    if (decoded.end) {
        m_running = false;
        m_timer->stop();
        Q_EMIT finished();
        return;
    }
    // Early: it waits for the frame on screen to have had its time.
    if (!m_running || m_timer->isActive()) {
        m_waiting = decoded;
        return;
    }
    show(decoded);
}

void PictureAnimation::show(const Decoded &decoded)
{
    m_current = decoded.frame;
    ++m_shown;
    m_timer->start(decoded.delayMs);
    Q_EMIT frameChanged(m_current);
    requestNext();
}

void PictureAnimation::advance()
{
    if (!m_running)
        return;
    if (m_waiting)
        show(*std::exchange(m_waiting, std::nullopt));
    // Otherwise the next frame shows as soon as it arrives.
}

} // namespace platform
