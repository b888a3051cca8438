#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

/*
 * Encodes an edited picture for writing. A JPEG that replaces a file gets a
 * size goal: the old file's size scaled by the change of area, plus a tenth.
 * Its quality is the first of 1.00, 0.95, ... 0.00 whose encoding fits the
 * goal (0.00 when none does); a JPEG without an old file uses 0.75.
 *
 * Finding that quality by encoding from the top down would cost up to 21
 * full encodings. JPEG sizes fall as the quality falls, so the search first
 * estimates the step on a sample of the picture (bands of whole block rows),
 * then confirms it on the full picture: the chosen step fits and the step
 * above it does not. The estimate and the step above it are encoded side by
 * side, so the usual cost is about one full encoding's time on two cores.
 */
class ImageFileEncoder {
public:
    static constexpr int NewFileQuality = 75;
    static constexpr int QualitySteps = 21; // 100, 95, ... 0

    // originalFileSize x (edited width / original width) x (edited height /
    // original height), truncated to whole bytes, x 1.1; 0 when there was no file.
    static quint64 sizeGoal(quint64 originalFileSize, const QSizeF &originalSize, const QSizeF &editedSize);

    static QByteArray png(const QImage &image);
    static QByteArray jpeg(const QImage &image, int quality);
    // The JPEG for a size goal (0: no old file, quality 0.75); `quality`
    // receives the quality used, 0 to 100.
    static QByteArray jpegForGoal(const QImage &image, quint64 goal, int *quality = nullptr,
                                  int *fullEncodings = nullptr);

    // The format a picture is saved in place in, so that the file's name and
    // content agree: the one its name's extension stands for when that can
    // be written; else the one its content is in, when that can be (a
    // misnamed picture stays what it was); PNG when neither is known (a
    // picture made in memory); empty when the picture cannot be saved in
    // place (a GIF: its content is a format that is not written here).
    static QByteArray inPlaceFormat(const QString &fileName, const QByteArray &contentFormat);
    // `image` encoded in `format` to replace a file whose first bytes were
    // `head` (empty for a new file): JPEG for the size goal, WebP lossless
    // when the old file was lossless, the other formats as PictureWriter
    // writes them. `quality` receives JPEG's quality (0 for the others).
    static QByteArray forFormat(const QImage &image, const QByteArray &format, quint64 goal, const QByteArray &head,
                                int *quality = nullptr);
};
