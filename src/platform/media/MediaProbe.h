#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <functional>

class QObject;

namespace platform {

// Which kinds of streams a media file holds. A still picture attached as
// cover art is not video. Reading stops after a time limit, so a hostile or
// very slow file cannot hold the caller; such a file counts as unreadable.
struct MediaProbe {
    static constexpr int DefaultTimeLimitMs = 3000;

    bool readable = false;
    bool video = false;
    bool audio = false;
    Error error; // why the file could not be read

    bool isAudioOnly() const { return readable && audio && !video; }

    // On the calling thread (never the main one: it reads the file).
    static MediaProbe probe(const QString &path, int timeLimitMs = DefaultTimeLimitMs);
    // On a worker; `done` runs on the main thread, and only while `context` exists.
    static void probeAsync(const QString &path, const QObject *context, std::function<void(const MediaProbe &)> done,
                           int timeLimitMs = DefaultTimeLimitMs);
};

} // namespace platform
