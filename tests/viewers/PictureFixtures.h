#pragma once

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

// Pictures for the save tests: a photo-like one (gradients with fine noise,
// which JPEG cannot squeeze much) and its encodings.
namespace PictureFixtures {

inline QImage noisyPhoto(int w, int h, quint32 seed = 7)
{
    QRandomGenerator random(seed);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(random.bounded(128));
            line[x] = qRgb((x * 200 / w + n) & 0xff, (y * 200 / h + n / 2) & 0xff, (120 + n) & 0xff);
        }
    }
    return image;
}

inline QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return data;
}

} // namespace PictureFixtures
