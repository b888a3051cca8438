/*
 * Reduces a file's sound to a row of peak levels, one per equal stretch of its length. peaks()
 * checks the file and splits the length into parts, at most one per core and per minute. Each part
 * runs on its own thread with its own asset and decoder, writing into a private full-size vector,
 * and the vectors are merged by maximum at the end. Short buckets are decoded whole by scan();
 * buckets of 0.5 s or more read only a 0.12 s window each through scanSampled(). framePeak() reads
 * one run of samples in any of the plain sample formats.
 */
#include "Waveform.h"

#include "AudioDecoder.h"
#include "MediaAsset.h"
#include "MediaError.h"

#include <QThread>

#include <cmath>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace platform {

namespace {

// The loudest magnitude of `count` samples starting at `index` in every channel.
float framePeak(const AVFrame *frame, int index, int count)
{
    // Interleaved samples share one plane, so sample i sits at i times the channel count; planar
    // ones take one plane per channel. For stereo interleaved, index 10 and count 5 cover elements
    // 20 to 29.
    const AVSampleFormat format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    const int step = planar ? 1 : channels;
    const int begin = index * step, end = (index + count) * step;
    float peak = 0;
    for (int p = 0; p < planes; ++p) {
        const uint8_t *data = frame->extended_data[p];
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_FLT: {
            const auto *s = reinterpret_cast<const float *>(data);
            for (int i = begin; i < end; ++i)
                peak = std::max(peak, std::fabs(s[i]));
            break;
        }
        case AV_SAMPLE_FMT_DBL: {
            const auto *s = reinterpret_cast<const double *>(data);
            for (int i = begin; i < end; ++i)
                peak = std::max(peak, float(std::fabs(s[i])));
            break;
        }
        // Dividing by 32768 maps the most negative value, -32768, to exactly 1.0.
        case AV_SAMPLE_FMT_S16: {
            const auto *s = reinterpret_cast<const int16_t *>(data);
            int m = 0;
            for (int i = begin; i < end; ++i)
                m = std::max(m, std::abs(int(s[i])));
            peak = std::max(peak, m / 32768.0f);
            break;
        }
        case AV_SAMPLE_FMT_S32: {
            const auto *s = reinterpret_cast<const int32_t *>(data);
            for (int i = begin; i < end; ++i)
                peak = std::max(peak, float(std::fabs(double(s[i])) / 2147483648.0));
            break;
        }
        // Unsigned 8-bit samples are centred on 128.
        case AV_SAMPLE_FMT_U8: {
            for (int i = begin; i < end; ++i)
                peak = std::max(peak, std::abs(int(data[i]) - 128) / 128.0f);
            break;
        }
        // Other formats contribute 0.
        default:
            break;
        }
    }
    // Float samples may exceed 1, hence the cap.
    return std::min(peak, 1.0f);
}

// Fills the buckets of [from, to) seconds.
Error scan(const QString &path, double from, double to, double duration, std::vector<float> &out,
           const std::atomic<bool> *cancel)
{
    Error error;
    auto asset = MediaAsset::open(path, &error);
    if (!asset)
        return error;
    auto decoder = AudioDecoder::create(*asset, &error);
    if (!decoder)
        return error;
    // The seek may land before from; those samples are walked but not counted.
    if (from > 0)
        if (Error e = decoder->seek(from))
            return e;
    const int buckets = int(out.size());
    while (!(cancel && *cancel)) {
        if (!decoder->decodeNextFrame(&error))
            return error;
        const AVFrame *frame = decoder->frame();
        const double rate = decoder->sampleRate();
        const double t = decoder->frameTime();
        if (t >= to)
            break;
        // Walk the frame bucket by bucket.
        int index = 0;
        while (index < frame->nb_samples) {
            const double when = t + index / rate;
            if (when >= to)
                break;
            // Buckets are indexed over the whole length, so each part writes its own range. With
            // 60 s in 600 buckets, a sample at 1.234 s and 48000 Hz falls in bucket 12, which ends
            // at 1.3 s, so the next 3168 samples, or the rest of the frame, go to it.
            const int bucket = std::clamp(int(when / duration * buckets), 0, buckets - 1);
            const double bucketEnd = double(bucket + 1) * duration / buckets;
            // At least one sample per step, so the walk always advances.
            const int count = std::clamp(int(std::ceil((bucketEnd - when) * rate)), 1, frame->nb_samples - index);
            if (when >= from)
                out[bucket] = std::max(out[bucket], framePeak(frame, index, count));
            index += count;
        }
    }
    return {};
}

// Long buckets are sampled: a window at the start of each bucket stands for
// it, which keeps a long track's outline quick (a tenth of the decoding for a
// 10-minute track in 600 buckets) and still shows its loud and quiet parts.
constexpr double SampledBucket = 0.5;
constexpr double SampleWindow = 0.12;

Error scanSampled(const QString &path, int firstBucket, int endBucket, double duration, std::vector<float> &out,
                  const std::atomic<bool> *cancel)
{
    Error error;
    auto asset = MediaAsset::open(path, &error);
    if (!asset)
        return error;
    auto decoder = AudioDecoder::create(*asset, &error);
    if (!decoder)
        return error;
    const int buckets = int(out.size());
    for (int b = firstBucket; b < endBucket && !(cancel && *cancel); ++b) {
        // Each window starts at its bucket's start: bucket 10 of 600 over 600 s reads 10.0 to
        // 10.12 s.
        const double from = duration * b / buckets, to = from + SampleWindow;
        if (Error e = decoder->seek(from))
            return e;
        while (decoder->decodeNextFrame(&error)) {
            const AVFrame *frame = decoder->frame();
            const double t = decoder->frameTime();
            if (t >= to)
                break;
            const double rate = decoder->sampleRate();
            // Limits the run to this frame's samples inside the window: a frame at 5.0 s, with the
            // window from 5.02 s at 48000 Hz, skips its first 960 samples.
            const int first = t < from ? std::min(frame->nb_samples, int((from - t) * rate)) : 0;
            const int last = std::min(frame->nb_samples, int(std::ceil((to - t) * rate)));
            if (last > first)
                out[b] = std::max(out[b], framePeak(frame, first, last - first));
        }
        // A false result with an error set stops the scan; without one, the next bucket is tried.
        if (error)
            return error;
    }
    return {};
}

} // namespace

std::vector<float> Waveform::peaks(const QString &path, int buckets, Error *error, const std::atomic<bool> *cancel)
{
    Error e;
    auto asset = MediaAsset::open(path, &e);
    if (asset && !asset->hasAudio())
        e = MediaError::make(MediaError::OperationNotSupportedForAsset, QStringLiteral("The file has no sound."));
    // A failed open gives -1, but e already holds that error.
    const double duration = asset ? asset->durationSeconds() : -1;
    if (!e.isError() && duration <= 0)
        e = MediaError::make(MediaError::FileFailedToParse, QStringLiteral("The length of the sound is unknown."));
    // A bucket count of zero or less, with no other problem, returns empty and leaves an empty
    // error.
    if (e.isError() || buckets <= 0) {
        if (error)
            *error = e;
        return {};
    }
    // Released before the threads start, since each scan opens the file again.
    asset.reset();
    // Stretches shorter than a minute are not worth a thread.
    const int parts = std::clamp(int(duration / 60), 1, std::max(1, std::min(buckets, QThread::idealThreadCount())));
    std::vector<std::vector<float>> results(parts, std::vector<float>(size_t(buckets), 0.0f));
    std::vector<Error> errors(parts);
    std::vector<std::thread> threads;
    for (int i = 0; i < parts; ++i) {
        // The last part's end lies far past any length, so rounding in the duration cannot cut off
        // the tail.
        const double from = duration * i / parts, to = i + 1 == parts ? 1e12 : duration * (i + 1) / parts;
        const int firstBucket = buckets * i / parts, endBucket = buckets * (i + 1) / parts;
        auto work = [&, i, from, to, firstBucket, endBucket] {
            // A 600 s track in 600 buckets has 1 s buckets, so it takes scanSampled.
            errors[i] = duration / buckets >= SampledBucket
                            ? scanSampled(path, firstBucket, endBucket, duration, results[i], cancel)
                            : scan(path, from, to, duration, results[i], cancel);
        };
        // The last part runs on the calling thread; the others are joined before the results and
        // errors they captured by reference are read.
        if (i + 1 == parts)
            work();
        else
            threads.emplace_back(work);
    }
    for (auto &t : threads)
        t.join();
    // The first failing part in order decides the error, and no partial outline is returned.
    for (const Error &err : errors)
        if (err.isError()) {
            if (error)
                *error = err;
            return {};
        }
    if (cancel && *cancel)
        return {};
    std::vector<float> merged(size_t(buckets), 0.0f);
    // Parts leave zeros outside their range, and a bucket touched by two neighbouring parts takes
    // the larger peak.
    for (const auto &part : results)
        for (int b = 0; b < buckets; ++b)
            merged[b] = std::max(merged[b], part[b]);
    return merged;
}

} // namespace platform
