#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

/*
 * Writes a media file into a new file, as the phone's export session does:
 * the pass-through preset copies the streams without re-encoding into a
 * QuickTime, MPEG-4 or M4A container; the M4A preset encodes the audio as
 * AAC into an M4A container, optionally cut to a time range whose ends are
 * rounded outwards to hundredths of a second.
 *
 * The file is written under a private name in the app's temporary folder and
 * moved to the output path only when complete; a failed or cancelled export
 * removes it and leaves nothing at the output path. An existing file at the
 * output path is an error (remove it first). The session runs once.
 */
class AssetExportSession {
public:
    enum class Preset { Passthrough, AppleM4A };
    enum class Status { Unknown, Waiting, Exporting, Completed, Failed, Cancelled };

    static inline const QString FileTypeQuickTimeMovie = QStringLiteral("com.apple.quicktime-movie");
    static inline const QString FileTypeAppleM4A = QStringLiteral("com.apple.m4a-audio");
    static inline const QString FileTypeMPEG4 = QStringLiteral("public.mpeg-4");
    // "mov", "m4a", "mp4"; empty for a type we cannot write.
    static QString preferredFilenameExtension(const QString &fileType);
    static double floorToHundredth(double seconds);
    static double ceilToHundredth(double seconds);

    AssetExportSession(const QString &sourcePath, Preset preset);
    ~AssetExportSession(); // waits for a running export
    AssetExportSession(const AssetExportSession &) = delete;
    AssetExportSession &operator=(const AssetExportSession &) = delete;

    void setOutputPath(const QString &path) { m_outputPath = path; }
    QString outputPath() const { return m_outputPath; }
    void setOutputFileType(const QString &type) { m_fileType = type; }
    QString outputFileType() const { return m_fileType; }
    // Seconds; an end at or below the start means "to the end".
    void setTimeRange(double start, double end);

    // Runs on a worker thread; `completion` is called there when it ends.
    void exportAsynchronously(std::function<void()> completion);
    void exportSynchronously();
    void cancelExport() { m_cancelled = true; }
    // Waits for an asynchronous export to end.
    void waitUntilFinished();

    Status status() const { return m_status; }
    Error error() const;
    // 0 to 1.
    float progress() const { return m_progress; }

private:
    Error run();
    Error remux(const QString &tempPath);
    Error encodeAac(const QString &tempPath);
    void finish(const Error &error);

    QString m_sourcePath;
    Preset m_preset;
    QString m_outputPath;
    QString m_fileType;
    double m_start = 0;
    double m_end = -1;
    std::atomic<Status> m_status{Status::Unknown};
    std::atomic<float> m_progress{0};
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_mutex; // guards m_error
    Error m_error;
    std::thread m_thread;
};

} // namespace platform
