/*
 * Builds errors in the media domain, and turns an FFmpeg error number into the readable text that
 * av_strerror gives for it.
 */
#include "MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace platform {

Error MediaError::make(int code, const QString &description) { return Error::make(Domain, code, description); }

QString MediaError::ffmpegText(int averror)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

} // namespace platform
