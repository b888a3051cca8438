#pragma once

#include "platform/foundation/Error.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

namespace platform {

/*
 * Plays the frames of an animated picture (GIF, WebP). A worker decodes the
 * frame after the one shown, fitted inside `maxSize`, while the main thread
 * shows each frame for its delay: at most two frames are held, however many
 * the file has, and the main thread never decodes. Delays under 20 ms count
 * as 100 ms, as browsers do. The animation repeats as often as the file says
 * (forever, or a number of times, or once when it says nothing). A frame that
 * cannot be decoded ends the animation on the last good one, or reports
 * failed() when there was none.
 */
class PictureAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int MinimumDelayMs = 20;
    static constexpr int ShortDelayMs = 100;

    PictureAnimation(const QString &path, const QSize &maxSize, QObject *parent = nullptr);
    ~PictureAnimation() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    QImage currentFrame() const { return m_current; }
    // Frames shown since start(), counting repeats.
    int framesShown() const { return m_shown; }

Q_SIGNALS:
    void frameChanged(const QImage &frame);
    void finished();
    void failed(const platform::Error &error);

private:
    struct Worker;
    struct Decoded {
        QImage frame;
        int delayMs = ShortDelayMs;
        bool end = false; // no more frames
        Error error;
    };
    void requestNext();
    void received(const Decoded &decoded);
    void show(const Decoded &decoded);
    void advance();

    std::shared_ptr<Worker> m_worker;
    QTimer *m_timer = nullptr;
    std::optional<Decoded> m_waiting; // decoded, shown once the timer fires
    QImage m_current;
    bool m_running = false;
    bool m_requested = false;
    int m_shown = 0;
};

} // namespace platform
