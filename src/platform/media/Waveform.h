#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <atomic>
#include <vector>

namespace platform {

// The outline of a track's sound for drawing under a slider: `buckets`
// peak levels (0 to 1) over the whole length, each the loudest sample of its
// stretch. The file is decoded in parallel stretches, one per core; buckets
// of half a second or more are sampled by a window at their start. Safe on
// any thread; `cancel` stops it early (the answer is then empty).
struct Waveform {
    static std::vector<float> peaks(const QString &path, int buckets, Error *error = nullptr,
                                    const std::atomic<bool> *cancel = nullptr);
};

} // namespace platform
