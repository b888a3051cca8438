/*
 * Plays a file by having a worker thread decode pictures into a shared queue while the main thread
 * shows each one when the playback clock reaches its time. open() reads the file's facts, creates
 * the sound player and starts decodeLoop; play, pause and seek move the clock and the buffering
 * state; present() runs from a single-shot timer, takes due pictures and reschedules itself. The
 * queue, target size, seek request, end and error flags and generation counter are shared under
 * m_mutex, and m_wake wakes the worker when room or a seek appears. The clock is the sound's time
 * while sound plays and an elapsed-time clock otherwise.
 */
#include "VideoPlayer.h"

#include "AudioPlayer.h"
#include "MediaAsset.h"
#include "MediaError.h"
#include "MediaTags.h"
#include "VideoFrameDecoder.h"

#include <QTimer>

namespace platform {

namespace {
// Decoded pictures held at most, whatever the buffered durations ask: a
// long buffer of large pictures would otherwise take gigabytes.
constexpr qint64 MaxQueuedBytes = 192ll * 1024 * 1024;
} // namespace

VideoPlayer::VideoPlayer(const QString &path, const Parameters &parameters, QObject *parent)
    : QObject(parent), m_path(path), m_parameters(parameters), m_deinterlace(parameters.deinterlace)
{
    // Each present() restarts this single-shot timer for the next picture, so pictures are shown
    // by a chain of timeouts rather than a fixed tick.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &VideoPlayer::present);
}

VideoPlayer::~VideoPlayer() { stopWorker(); }

// m_quit is set under the lock before notifying, so a worker about to wait cannot miss it;
// joinable() is false when no worker was started.
void VideoPlayer::stopWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

// The worker opens its own asset, and the sound has its own AudioPlayer on the same path. If that
// player cannot be created, its error is dropped and the pictures play alone.
Error VideoPlayer::open()
{
    Error error;
    auto asset = MediaAsset::open(m_path, &error);
    if (!asset)
        return error;
    m_hasVideo = asset->hasVideo();
    m_title = MediaTags::fromAsset(*asset, false).title;
    m_naturalSize = asset->videoSize();
    m_duration = std::max(0.0, asset->durationSeconds());
    if (asset->hasAudio()) {
        Error audioError;
        m_audio = AudioPlayer::create(m_path, &audioError);
        if (m_audio) {
            connect(m_audio.get(), &AudioPlayer::finishedPlaying, this, [this](bool) {
                // The pictures may run past the sound: carry on on our own clock.
                m_audioFinished = true;
                // From here clock() stops reading the sound, so the own clock resumes from the
                // sound's end time without a jump.
                m_clockBase = m_audio->duration();
                m_elapsed.restart();
                if (!m_hasVideo)
                    endPlay(true);
                else
                    present();
            });
        }
    }
    if (!m_hasVideo && !m_audio)
        return MediaError::make(MediaError::OperationNotSupportedForAsset,
                                QStringLiteral("The file has neither pictures nor sound that can be played."));
    if (m_hasVideo) {
        m_buffering = true;
        m_worker = std::thread([this] { decodeLoop(); });
    } else {
        // Sound only: the position still moves on screen.
        m_timer->setSingleShot(false);
        m_timer->setInterval(250);
        // The timer becomes a repeating 250 ms tick that only reports the position.
        disconnect(m_timer, nullptr, this, nullptr);
        connect(m_timer, &QTimer::timeout, this, [this] { Q_EMIT positionChanged(position()); });
    }
    return {};
}

QString VideoPlayer::audioOutputDescription() const
{
    if (m_audio)
        return m_audio->outputDescription();
    return AudioPlayer::outputDeviceAvailable() ? QString() : QStringLiteral("No sound output device");
}

void VideoPlayer::setTargetSize(const QSize &size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targetSize = size;
}

double VideoPlayer::bufferedSeconds() const
{
    if (m_queue.empty())
        return 0;
    // Measured from the first queued picture's start to the last one's end: front at 2.0 s and
    // back at 2.96 s lasting 0.04 s gives 1.0 s.
    return m_queue.back().time + m_queue.back().duration - m_queue.front().time;
}

void VideoPlayer::decodeLoop()
{
    Error error;
    auto asset = MediaAsset::open(m_path, &error);
    std::unique_ptr<VideoFrameDecoder> decoder;
    if (asset)
        decoder = VideoFrameDecoder::create(*asset, &error, 0);
    if (!decoder) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_decodeError = error;
        m_decodeEnded = true;
        QMetaObject::invokeMethod(this, &VideoPlayer::present, Qt::QueuedConnection);
        return;
    }
    // The larger of the two, so filling never stops short of the minimum that ends buffering.
    const double maxAhead = std::max(m_parameters.maxBufferedDuration, m_parameters.minBufferedDuration);
    double dropBefore = -1;
    // Pictures are written into images of this pool once the player has let
    // go of them, which spares the system a fresh zeroed buffer per picture.
    std::vector<QImage> pool;
    // An image is free once isDetached() shows that the queue and the player have let go of it;
    // past 96 images the decoder gets no slot.
    auto pooledImage = [&]() -> QImage * {
        for (QImage &image : pool)
            if (image.isDetached())
                return &image;
        if (pool.size() >= 96)
            return nullptr;
        pool.emplace_back();
        return &pool.back();
    };
    for (;;) {
        quint64 generation = 0;
        QSize target;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Sleeps until quit, a seek, or room: decoding not ended, under maxAhead seconds
            // queued and under MaxQueuedBytes of pictures.
            m_wake.wait(lock, [&] {
                qint64 bytes = 0;
                for (const Frame &f : m_queue)
                    bytes += f.image.sizeInBytes();
                return m_quit || m_seekTo >= 0 || (!m_decodeEnded && bufferedSeconds() < maxAhead && bytes < MaxQueuedBytes);
            });
            if (m_quit)
                return;
            if (m_seekTo >= 0) {
                const double to = m_seekTo;
                m_seekTo = -1;
                lock.unlock();
                decoder->seek(to);
                dropBefore = to;
                continue;
            }
            // Taken under the lock, so a seek made while decoding runs unlocked can be detected
            // before queuing.
            generation = m_generation;
            target = m_targetSize;
        }
        Error decodeError;
        const bool got = decoder->decodeNextFrame(&decodeError);
        Frame frame;
        if (got) {
            frame.time = decoder->frameTime();
            // A picture without a duration lasts 0.04 s. After a seek to 10.0 s, one at 9.96 s
            // ends at 10.0 and is skipped, while one at 9.98 s is kept.
            frame.duration = decoder->frameDuration() > 0 ? decoder->frameDuration() : 1.0 / 25;
            // Pictures that end before a seek's target are never shown.
            if (frame.time + frame.duration <= dropBefore + 1e-6)
                continue;
            QImage *slot = pooledImage();
            // If frameImage hands back an image other than the slot, the slot takes that image, so
            // it joins the pool for reuse.
            frame.image = decoder->frameImage(target, slot);
            if (slot && slot->constBits() != frame.image.constBits())
                *slot = frame.image; // a new member, or one of a new size
            if (m_deinterlace && decoder->frameIsInterlaced())
                blendFields(frame.image);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The picture, or an end seen, belongs to the old position; continue also skips waking
            // present().
            if (generation != m_generation)
                continue; // a seek came in meanwhile
            if (got) {
                m_queue.push_back(std::move(frame));
            } else {
                m_decodeEnded = true;
                m_decodeError = decodeError;
            }
        }
        QMetaObject::invokeMethod(this, &VideoPlayer::present, Qt::QueuedConnection);
    }
}

void VideoPlayer::blendFields(QImage &image)
{
    // Each line of the second field becomes the mean of its neighbours in the first.
    if (image.format() != QImage::Format_RGB32 || image.height() < 3)
        return;
    // With an even height the last line has no line below it and stays as it is.
    for (int y = 1; y + 1 < image.height(); y += 2) {
        const auto *above = reinterpret_cast<const QRgb *>(image.constScanLine(y - 1));
        const auto *below = reinterpret_cast<const QRgb *>(image.constScanLine(y + 1));
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Masking each halved word with 0x7f7f7f7f stops bits carrying between bytes, so the
        // channels average separately: 0xFF and 0x01 give 0x7F.
        for (int x = 0; x < image.width(); ++x)
            line[x] = ((above[x] >> 1) & 0x7f7f7f7f) + ((below[x] >> 1) & 0x7f7f7f7f);
    }
}

// Without playing sound, the clock is the base plus the elapsed wall time scaled by
// silentClockRate(), frozen at the base while paused.
double VideoPlayer::clock() const
{
    if (m_audio && !m_audioFinished)
        return m_audio->currentTime();
    if (!m_clockRunning)
        return m_clockBase;
    return m_clockBase + m_elapsed.nsecsElapsed() / 1e9 * AudioPlayer::silentClockRate();
}

double VideoPlayer::position() const
{
    const double t = clock();
    return m_duration > 0 ? std::min(t, m_duration) : t;
}

void VideoPlayer::startClock()
{
    if (m_clockRunning)
        return;
    m_clockRunning = true;
    if (m_audio && !m_audioFinished)
        m_audio->play();
    m_elapsed.restart();
}

void VideoPlayer::pauseClock()
{
    if (!m_clockRunning)
        return;
    // Read before the flag is cleared; otherwise clock() would return the old base and lose the
    // time played.
    m_clockBase = clock();
    m_clockRunning = false;
    if (m_audio && !m_audioFinished)
        m_audio->pause();
}

void VideoPlayer::setBuffering(bool on)
{
    if (m_buffering == on)
        return;
    m_buffering = on;
    Q_EMIT bufferingChanged(on);
}

void VideoPlayer::play()
{
    if (m_finished)
        seek(0);
    if (m_wantPlaying)
        return;
    m_wantPlaying = true;
    Q_EMIT playingChanged(true);
    if (!m_hasVideo) {
        startClock();
        m_timer->start();
        return;
    }
    // While buffering the clock waits; present() starts it once enough is queued.
    if (!m_buffering)
        startClock();
    present();
}

void VideoPlayer::pause()
{
    if (!m_wantPlaying)
        return;
    m_wantPlaying = false;
    pauseClock();
    if (!m_hasVideo)
        m_timer->stop();
    Q_EMIT playingChanged(false);
}

void VideoPlayer::seek(double seconds)
{
    // Clamped to 0..duration when the duration is known: a seek to 90 s in a 60 s file lands at
    // 60.
    seconds = std::max(0.0, m_duration > 0 ? std::min(seconds, m_duration) : seconds);
    const bool running = m_clockRunning;
    pauseClock();
    m_finished = false;
    m_audioFinished = false;
    if (m_audio)
        m_audio->setCurrentTime(seconds);
    m_clockBase = seconds;
    // The generation bump makes the worker discard a picture in progress; the clock stays paused
    // until present() ends buffering.
    if (m_hasVideo) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.clear();
            m_seekTo = seconds;
            ++m_generation;
            m_decodeEnded = false;
            m_decodeError = {};
        }
        m_wake.notify_all();
        m_current = QImage();
        setBuffering(true);
    } else if (running) {
        startClock();
    }
    Q_EMIT positionChanged(seconds);
}

void VideoPlayer::schedule(double delaySeconds)
{
    const double rate = AudioPlayer::silentClockRate();
    // Delays on the own clock are divided by its rate, so 0.04 s at rate 2 waits 20 ms; the result
    // always stays between 0 and 1000 ms.
    m_timer->start(std::clamp(int(delaySeconds * 1000 / (m_audio && !m_audioFinished ? 1.0 : rate)), 0, 1000));
}

void VideoPlayer::present()
{
    if (m_finished || !m_hasVideo)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_buffering) {
        qint64 bytes = 0;
        for (const Frame &f : m_queue)
            bytes += f.image.sizeInBytes();
        // Half the byte cap also ends buffering, since the worker stops filling at the cap and
        // large pictures might never reach the minimum duration.
        const bool enough = bufferedSeconds() >= m_parameters.minBufferedDuration || m_decodeEnded
                            || bytes >= MaxQueuedBytes / 2;
        if (!enough) {
            // Show the first picture while filling, so a paused player is not blank.
            if (m_current.isNull() && !m_queue.empty()) {
                m_current = m_queue.front().image;
                lock.unlock();
                Q_EMIT frameChanged(m_current);
            }
            return;
        }
        // Unlocked around the signal, as a directly connected slot could call a method that locks
        // m_mutex.
        lock.unlock();
        setBuffering(false);
        if (m_wantPlaying)
            startClock();
        lock.lock();
    }
    if (!m_clockRunning) {
        if (m_current.isNull() && !m_queue.empty()) {
            m_current = m_queue.front().image;
            lock.unlock();
            Q_EMIT frameChanged(m_current);
        }
        return;
    }
    const double now = clock();
    // With the clock at 1.0 and pictures at 0.9, 0.95 and 1.02, the one at 0.9 is dropped and 0.95
    // is shown; being past its 0.04 s, it counts as late.
    while (m_queue.size() > 1 && m_queue[1].time <= now) {
        m_queue.pop_front();
        ++m_droppedFrames;
    }
    bool shown = false;
    // A picture up to 2 ms early is shown now rather than setting a tiny timer.
    if (!m_queue.empty() && m_queue.front().time <= now + 0.002) {
        Frame f = std::move(m_queue.front());
        m_queue.pop_front();
        if (now - f.time > f.duration)
            ++m_lateFrames;
        ++m_framesShown;
        m_current = f.image;
        m_currentEnd = f.time + f.duration;
        shown = true;
    }
    // Copied before unlocking, since the worker may change these fields once the lock is released.
    const bool empty = m_queue.empty();
    const bool ended = m_decodeEnded;
    const Error decodeError = m_decodeError;
    const double nextTime = empty ? 0 : m_queue.front().time;
    lock.unlock();
    m_wake.notify_all();
    if (shown)
        Q_EMIT frameChanged(m_current);
    Q_EMIT positionChanged(position());

    if (!empty) {
        schedule(nextTime - now);
    } else if (ended) {
        if (decodeError.isError() && m_framesShown == 0)
            endPlay(false, decodeError);
        else if (!m_audio || m_audioFinished || now >= m_currentEnd)
            endPlay(!decodeError.isError(), decodeError);
        else
            schedule(std::min(0.05, m_currentEnd - now));
    } else {
        // Ran dry: wait for the decoder to fill the minimum again.
        pauseClock();
        setBuffering(true);
    }
}

// Only the first call acts until seek clears m_finished; finished is emitted last, and
// playingChanged only if playback was wanted.
void VideoPlayer::endPlay(bool successfully, const Error &error)
{
    if (m_finished)
        return;
    m_finished = true;
    pauseClock();
    m_timer->stop();
    const bool was = m_wantPlaying;
    m_wantPlaying = false;
    if (was)
        Q_EMIT playingChanged(false);
    if (error.isError())
        Q_EMIT errorOccurred(error);
    Q_EMIT finished(successfully);
}

} // namespace platform
