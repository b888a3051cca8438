/*
 * Encodes edited pictures for writing back. forFormat picks the encoder by format name: PNG
 * directly, JPEG through a search for a quality that meets a byte goal, and any other format
 * through PictureWriter. For WebP it asks for lossless output when the old file's first bytes show
 * it was lossless. jpegForGoal first estimates a quality step on a banded sample of the picture
 * with a binary search. It then walks from that step on the full picture, caching each step's size
 * and keeping the best-quality encoding that fits.
 */
#include "ImageFileEncoder.h"

#include "platform/media/PictureReader.h"
#include "platform/media/PictureWriter.h"

#include <QBuffer>
#include <QImageWriter>

#include <array>
#include <cmath>
#include <future>
#include <optional>

namespace {

// Writes into the in-memory buffer. An empty result means the writer failed. A negative quality
// leaves the writer's own default.
QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    buffer.close();
    return data;
}

// Step 0 is quality 100, step 5 is 75 and step 20 is 0.
int qualityOfStep(int step)
{
    return 100 - 5 * step;
}

// Every sixteenth band of 16 rows (whole JPEG block rows), stacked: a
// picture a sixteenth the size whose detail is spread like the whole one's.
QImage sampleOf(const QImage &image)
{
    // Worked example for a height of 1000: bands = 63, kept = 4, so the sample has 64 rows. They
    // are rows 0-15, 256-271, 512-527 and 768-783.
    constexpr int band = 16;
    constexpr int every = 16;
    const int bands = (image.height() + band - 1) / band;
    const int kept = (bands + every - 1) / every;
    QImage sample(image.width(), std::min(image.height(), kept * band), image.format());
    int row = 0;
    for (int b = 0; b < bands && row < sample.height(); b += every)
        for (int y = b * band; y < std::min(image.height(), (b + 1) * band) && row < sample.height(); ++y, ++row)
            memcpy(sample.scanLine(row), image.constScanLine(y), size_t(std::min(image.bytesPerLine(), sample.bytesPerLine())));
    // The last band taken may be shorter than 16 rows, so the result is trimmed to the rows
    // actually filled.
    return sample.copy(0, 0, sample.width(), row);
}

} // namespace

quint64 ImageFileEncoder::sizeGoal(quint64 originalFileSize, const QSizeF &originalSize, const QSizeF &editedSize)
{
    // A goal of 0 means there is no target, which makes jpegForGoal use NewFileQuality.
    if (originalFileSize == 0 || originalSize.width() <= 0 || originalSize.height() <= 0)
        return 0;
    const double scaled = double(originalFileSize) * (editedSize.width() / originalSize.width()) *
                          (editedSize.height() / originalSize.height());
    // Worked example: a 200000-byte file whose width is halved and height kept scales to 100000,
    // and the goal is about 110000 bytes.
    return quint64(std::floor(std::trunc(scaled) * 1.1));
}

QByteArray ImageFileEncoder::png(const QImage &image)
{
    return encode(image, "png", -1);
}

QByteArray ImageFileEncoder::jpeg(const QImage &image, int quality)
{
    // JPEG has no alpha: transparent parts come out as they are stored.
    return encode(image, "jpeg", quality);
}

// fullEncodings counts only full-size encodings; encodings of the sample are not included.
QByteArray ImageFileEncoder::jpegForGoal(const QImage &image, quint64 goal, int *quality, int *fullEncodings)
{
    int encodings = 0;
    // Step -1 marks the case with no goal, which reports NewFileQuality instead of a step's
    // quality.
    auto finish = [&](QByteArray data, int step) {
        if (quality)
            *quality = step < 0 ? NewFileQuality : qualityOfStep(step);
        if (fullEncodings)
            *fullEncodings = encodings;
        return data;
    };
    if (goal == 0) {
        ++encodings;
        return finish(jpeg(image, NewFileQuality), -1);
    }

    // Estimate on the sample: the first step whose share of the goal fits.
    int start = 0;
    // Pictures of 512 rows or fewer skip the estimate and walk from step 0.
    if (image.height() > 512) {
        const QImage sample = sampleOf(image);
        // The goal is scaled by the sample's share of rows, so that the sample's size can be
        // compared with it.
        const double share = double(goal) * sample.height() / image.height();
        int lo = 0, hi = QualitySteps - 1;
        // Finds the lowest step (highest quality) whose sample fits, assuming size falls as the
        // step rises. If none fits, lo ends at 20.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (double(jpeg(sample, qualityOfStep(mid)).size()) <= share)
                hi = mid;
            else
                lo = mid + 1;
        }
        start = lo;
    }

    // Confirm on the full picture, walking from the estimate.
    std::array<std::optional<qint64>, QualitySteps> sizes;
    QByteArray fitting;
    // QualitySteps is a sentinel meaning no encoding has fitted yet.
    int fittingStep = QualitySteps;
    QByteArray last;
    auto sizeAt = [&](int step) {
        if (!sizes[step]) {
            QByteArray data = jpeg(image, qualityOfStep(step));
            ++encodings;
            sizes[step] = data.size();
            if (quint64(data.size()) <= goal && step < fittingStep) {
                fitting = data;
                fittingStep = step;
            }
            // The step-20 encoding is kept as the fallback for when nothing fits.
            if (step == QualitySteps - 1)
                last = std::move(data);
        }
        return *sizes[step];
    };
    // The estimate and the step above it are what the walk most often needs:
    // encode them side by side.
    if (start > 0) {
        // The image is captured by reference. This holds because get() waits for the task before
        // this scope ends.
        auto above = std::async(std::launch::async, [&image, start] { return jpeg(image, qualityOfStep(start - 1)); });
        QByteArray here = jpeg(image, qualityOfStep(start));
        QByteArray up = above.get();
        encodings += 2;
        // Applies the same bookkeeping as sizeAt to the two encodings made side by side.
        for (auto [step, data] : {std::pair{start, &here}, std::pair{start - 1, &up}}) {
            sizes[step] = data->size();
            if (quint64(data->size()) <= goal && step < fittingStep) {
                fitting = *data;
                fittingStep = step;
            }
            if (step == QualitySteps - 1)
                last = *data;
        }
    }
    int step = start;
    // The loop is bounded at 22 passes. It stops at a fitting step whose upper neighbour does not
    // fit, at step 0, or at step 20 when even that is too large.
    for (int guard = 0; guard < QualitySteps + 1; ++guard) {
        if (quint64(sizeAt(step)) <= goal) {
            if (step == 0 || quint64(sizeAt(step - 1)) > goal)
                break;
            --step;
        } else {
            if (step == QualitySteps - 1)
                break;
            ++step;
        }
    }
    // Worked example: estimate 6, where 6 and 5 fit but 4 does not. The walk ends at 5 and
    // fittingStep is 5.
    if (fittingStep < QualitySteps && fittingStep <= step)
        return finish(fitting, fittingStep);
    // Makes sure step 20 was encoded so that last holds it. Because sizeAt caches, this does not
    // encode it twice.
    sizeAt(QualitySteps - 1);
    return finish(last, QualitySteps - 1);
}

QByteArray ImageFileEncoder::inPlaceFormat(const QString &fileName, const QByteArray &contentFormat)
{
    using platform::PictureWriter;
    const QByteArray named = platform::PictureReader::formatOfName(fileName);
    if (PictureWriter::canWrite(named))
        return named;
    if (PictureWriter::canWrite(contentFormat))
        return contentFormat;
    // An empty result means saving in place is refused; PNG is chosen only when neither format is
    // known.
    return named.isEmpty() && contentFormat.isEmpty() ? QByteArray("png") : QByteArray();
}

QByteArray ImageFileEncoder::forFormat(const QImage &image, const QByteArray &format, quint64 goal,
                                       const QByteArray &head, int *quality)
{
    if (quality)
        *quality = 0;
    if (format == "jpeg")
        return jpegForGoal(image, goal, quality);
    if (format == "png")
        return png(image);
    using platform::PictureWriter;
    // Lossless output applies only to WebP, and only when the old file's head says it was
    // lossless.
    const bool lossless = format == "webp" && platform::PictureReader::isLosslessWebp(head);
    return PictureWriter::write(image, format, lossless ? PictureWriter::Lossless : PictureWriter::DefaultQuality);
}
