#pragma once

#include "platform/foundation/Error.h"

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
 * Pictures come upright (orientation tags applied). Pictures larger than
 * maxPixels() are refused before any pixel is decoded.
 */
class ImageSource : public QObject {
    Q_OBJECT
public:
    // 120 megapixels: four bytes each for the picture and once more for the
    // edited copy stay under a gigabyte.
    static constexpr qint64 maxPixels() { return 120'000'000; }

    // A file (any format Qt reads, and HEIC/HEIF); nullptr and `error` when
    // it cannot be decoded.
    static std::unique_ptr<ImageSource> open(const QString &path, const QSize &previewBound,
                                             platform::Error *error = nullptr);
    // Encoded picture data (a cloud document's contents).
    static std::unique_ptr<ImageSource> openData(const QByteArray &data, const QSize &previewBound,
                                                 platform::Error *error = nullptr);
    // A picture already in memory (a new blank image).
    static std::unique_ptr<ImageSource> fromImage(const QImage &image, const QSize &previewBound);
    ~ImageSource() override;

    // The size of the full picture, upright.
    QSize size() const { return m_size; }
    QImage preview() const { return m_preview; }
    bool isFullLoaded() const;
    // The full picture; waits for the worker when it is still decoding. A
    // null image when the full decode failed (fullError() says why).
    QImage full();
    platform::Error fullError() const;

Q_SIGNALS:
    // On the main thread, once the full decode has finished (or failed).
    void fullLoaded();

private:
    struct State;
    ImageSource();
    static std::unique_ptr<ImageSource> openReader(const QString &path, const QByteArray &data,
                                                   const QSize &previewBound, platform::Error *error);
    void startFullDecode();
    void setFull(const QImage &image, const QSize &previewBound);

    QSize m_size;
    QImage m_preview;
    QString m_path;    // what the full decode reads: a file...
    QByteArray m_data; // ...or data, until it starts
    std::shared_ptr<State> m_state;
};
