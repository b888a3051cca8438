#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace platform {

// Encodes sound as AAC into an M4A file: samples go in as planar floats or
// interleaved 16-bit integers, in any amounts; finish() writes the rest and
// closes the file. A writer that is dropped without finish() leaves a file
// that is not complete: callers write to a temporary name.
class AacFileWriter {
public:
    AacFileWriter();
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter &) = delete;
    AacFileWriter &operator=(const AacFileWriter &) = delete;

    // `rate` is moved to the nearest rate AAC takes; sampleRate() says which.
    Error open(const QString &path, int rate, int channels, const QVariantMap &tags = {});
    int sampleRate() const;
    int channels() const;
    Error writePlanar(const float *const *planes, int samples);
    Error writeInterleaved(const qint16 *samples, int frames);
    Error finish();
    qint64 samplesWritten() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform
