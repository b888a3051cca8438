/*
 * Reports whether a file can be opened and which kinds of streams it holds. probeAsync runs probe
 * on a worker and hands the result back on the main thread.
 */
#include "MediaProbe.h"

#include "MediaAsset.h"

#include "platform/foundation/Dispatch.h"

#include <QObject>
#include <QPointer>

namespace platform {

MediaProbe MediaProbe::probe(const QString &path, int timeLimitMs)
{
    MediaProbe result;
    // On failure, open fills result.error, and the result stays unreadable, without video or
    // audio.
    const auto asset = MediaAsset::open(path, &result.error, timeLimitMs);
    if (!asset)
        return result;
    result.readable = true;
    result.video = asset->hasVideo();
    result.audio = asset->hasAudio();
    return result;
}

void MediaProbe::probeAsync(const QString &path, const QObject *context, std::function<void(const MediaProbe &)> done,
                            int timeLimitMs)
{
    // The guard becomes null once context is destroyed, so done is then skipped.
    const QPointer<const QObject> alive(context);
    Dispatch::global([path, alive, done = std::move(done), timeLimitMs] {
        const MediaProbe result = probe(path, timeLimitMs);
        Dispatch::main([alive, done, result] {
            if (alive)
                done(result);
        });
    });
}

} // namespace platform
