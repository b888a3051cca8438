#pragma once

#include "platform/foundation/Error.h"
#include "platform/media/PictureReader.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

/*
 * The picture an editor works on, in two resolutions. Opening decodes only a
 * screen-sized preview (JPEGs are decoded at a reduced scale by the decoder
 * itself), so the first frame shows quickly; the full picture decodes on a
 * worker thread and is needed only when the edits are applied for export.
 * Pictures come upright (orientation tags applied). What opens is what
 * PictureReader opens (the preview agrees); pictures larger than maxPixels()
 * are refused before any pixel is decoded. An animated picture gives its
 * first frame.
 *
 * load() and loadData() answer at once with a source that is still loading
 * and read the header and the preview on a worker: the main thread never
 * decodes. open() and openData() do the same work on the calling thread.
 */
class ImageSource : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxPixels() { return platform::PictureReader::MaximumPixels; }

    enum class Status {
        Loading,
        Ready,
        Failed
    };

    // On the calling thread: nullptr and `error` when it cannot be decoded.
    static std::unique_ptr<ImageSource> open(const QString &path, const QSize &previewBound,
                                             platform::Error *error = nullptr);
    static std::unique_ptr<ImageSource> openData(const QByteArray &data, const QSize &previewBound,
                                                 platform::Error *error = nullptr);
    // On a worker: ready() or failed() follows on the main thread.
    static std::unique_ptr<ImageSource> load(const QString &path, const QSize &previewBound);
    static std::unique_ptr<ImageSource> loadData(const QByteArray &data, const QSize &previewBound,
                                                 const QString &name = {});
    // A picture already in memory (a new blank image).
    static std::unique_ptr<ImageSource> fromImage(const QImage &image, const QSize &previewBound);
    ~ImageSource() override;

    Status status() const { return m_status; }
    // Why it failed to open.
    platform::Error error() const { return m_error; }
    // The file it was read from (empty for data and pictures in memory).
    QString path() const { return m_path; }
    bool isAnimated() const { return m_animated; }
    // The format its content is in (PictureReader's name: "png", "webp",
    // "heif", ...); empty for a picture made in memory.
    QByteArray format() const { return m_format; }

    // The size of the full picture, upright.
    QSize size() const { return m_size; }
    QImage preview() const { return m_preview; }
    bool isFullLoaded() const;
    // The full picture once it has been decoded; null before, and when the
    // decode failed (fullError() says why). fullLoaded() announces it.
    QImage full() const;
    // Starts the full decode if it has not started (it starts by itself
    // once the preview is there).
    void requestFull();
    // Waits for the full decode: for workers and tests, never the main
    // thread of a running window.
    QImage waitForFull();
    platform::Error fullError() const;

Q_SIGNALS:
    // On the main thread: a loading source has its size and preview...
    void ready();
    // ...or cannot be opened (error() says why).
    void failed(const platform::Error &error);
    // On the main thread, once the full decode has finished (or failed).
    void fullLoaded();

private:
    struct State;
    struct Opened;
    ImageSource();
    static Opened decodeHead(const QString &path, const QByteArray &data, const QSize &previewBound);
    static std::unique_ptr<ImageSource> made(Opened opened, const QString &path, const QByteArray &data,
                                             platform::Error *error);
    void apply(Opened opened);
    // On the main thread, with what a worker read: applied, then ready() or
    // failed(), and the full decode asked for.
    void finishLoading(Opened opened);
    void setFull(const QImage &image, const QImage &preview);

    Status m_status = Status::Ready;
    platform::Error m_error;
    QSize m_size;
    QImage m_preview;
    bool m_animated = false;
    QByteArray m_format;
    QString m_path;    // what the full decode reads: a file...
    QByteArray m_data; // ...or data, until it starts
    std::shared_ptr<State> m_state;
};
