#include "AssetImageGenerator.h"

#include "MediaAsset.h"
#include "MediaError.h"
#include "VideoFrameDecoder.h"

#include <QFileInfo>

#include <algorithm>

namespace platform {

AssetImageGenerator::AssetImageGenerator(const QString &path) : m_path(path) {}

AssetImageGenerator::~AssetImageGenerator() = default;

Error AssetImageGenerator::open()
{
    if (m_opened)
        return m_openError;
    m_opened = true;
    m_asset = MediaAsset::open(m_path, &m_openError);
    if (m_asset)
        m_decoder = VideoFrameDecoder::create(*m_asset, &m_openError);
    return m_openError;
}

double AssetImageGenerator::duration(Error *error)
{
    if (Error e = open()) {
        if (error)
            *error = e;
        return -1;
    }
    return m_asset->durationSeconds();
}

QImage AssetImageGenerator::copyImageAtTime(double seconds, double *actualTime, Error *error)
{
    auto fail = [&](const Error &e) {
        if (error)
            *error = e;
        return QImage();
    };
    if (m_cancelled)
        return fail(Error::cancelled());
    if (Error e = open())
        return fail(e);

    const double length = m_asset->durationSeconds();
    if (seconds < 0)
        seconds = 0;
    if (Error e = m_decoder->seek(seconds))
        return fail(e);

    // Decode forward from the key frame until the picture that is on screen at
    // `seconds`: the last one that starts at or before it.
    const QSize fit =
        m_appliesTransform && (m_asset->videoRotation() % 180) ? m_maximumSize.transposed() : m_maximumSize;
    QImage picked;
    double pickedTime = 0;
    Error decodeError;
    bool decodedAny = false;
    while (!m_cancelled) {
        if (!m_decoder->decodeNextFrame(&decodeError))
            break;
        const double t = m_decoder->frameTime();
        if (decodedAny && t > seconds + 1e-6)
            break; // the previous picture is the one on screen
        decodedAny = true;
        pickedTime = t;
        picked = QImage();
        // Convert only a picture that may still be on screen at `seconds`;
        // the next one may already lie past it, and then this one is kept.
        if (t + std::max(m_decoder->frameDuration(), 1e-3) > seconds + 1e-6 || (length > 0 && t >= length))
            picked = m_decoder->frameImage(fit);
    }
    if (m_cancelled)
        return fail(Error::cancelled());
    if (!decodedAny)
        return fail(
            decodeError
                ? decodeError
                : MediaError::make(
                      MediaError::NoImageAtTime,
                      QStringLiteral("\"%1\" has no picture at %2 s.").arg(QFileInfo(m_path).fileName()).arg(seconds)));
    if (picked.isNull()) { // a gap before the time asked for: take the picture at hand
        picked = m_decoder->frameImage(fit);
        pickedTime = m_decoder->frameTime();
    }
    if (picked.isNull())
        return fail(MediaError::make(MediaError::DecodeFailed, QStringLiteral("The picture could not be converted.")));
    if (m_appliesTransform && m_asset->videoRotation() != 0)
        picked = picked.transformed(m_asset->preferredTransform());
    if (actualTime)
        *actualTime = pickedTime;
    return picked;
}

QImage AssetImageGenerator::imageAtTime(const QString &path, double seconds, const QSize &maxSize, Error *error)
{
    AssetImageGenerator generator(path);
    generator.setMaximumSize(maxSize);
    return generator.copyImageAtTime(seconds, nullptr, error);
}

} // namespace platform
