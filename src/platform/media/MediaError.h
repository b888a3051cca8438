#pragma once

#include "platform/foundation/Error.h"

namespace platform {

// Errors of the media layer, in the domain and with the codes the phone's
// media framework uses, so callers can tell a broken file from a missing one.
struct MediaError {
    static inline const QString Domain = QStringLiteral("AVFoundationErrorDomain");
    static constexpr int Unknown = -11800;
    static constexpr int DecodeFailed = -11821;
    static constexpr int FileFormatNotRecognized = -11828;
    static constexpr int FileFailedToParse = -11829;
    static constexpr int NoImageAtTime = -11832;
    static constexpr int OperationNotSupportedForAsset = -11838;

    static Error make(int code, const QString &description);
    // Describes an FFmpeg error number ("Invalid data found when processing input").
    static QString ffmpegText(int averror);
};

} // namespace platform
