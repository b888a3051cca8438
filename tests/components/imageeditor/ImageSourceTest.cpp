// Opening pictures for the editor: a quick preview first, the full picture
// from a worker, orientation tags, and pictures that must be refused.
#include "TestHome.h"

#include "components/imageeditor/ImageSource.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSignalSpy>
#include <QtEndian>

#include <zlib.h>

namespace {

// Red rises with x and green with y, with blue fixed at 90; smooth colours survive JPEG closely
// enough to compare corners within a small tolerance.
QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x * 255 / w, y * 255 / h, 90);
    }
    return image;
}

// QImageWriter is used so that an orientation can be written into the file; when writing fails,
// the test fails and the returned bytes may be empty.
QByteArray encoded(const QImage &image, const char *format,
                   QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transform);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return data;
}

// A PNG whose header declares `w` x `h` pixels (its data is for 1 x 1).
QByteArray pngDeclaring(quint32 w, quint32 h)
{
    // A genuine one-pixel PNG whose header sizes are then overwritten, so a refusal cannot come
    // from anything else in the file.
    QByteArray png = encoded(gradient(1, 1), "png");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height at 16 and 20, CRC after 13 data bytes.
    qToBigEndian(w, png.data() + 16);
    qToBigEndian(h, png.data() + 20);
    // The chunk's CRC covers its type and its 13 data bytes, which start at offset 12 and run for
    // 17 bytes, and it is stored right after them at 12 + 17 = 29; with a stale CRC the file could
    // be refused for that reason instead of its size.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17));
    qToBigEndian(crc, png.data() + 29);
    return png;
}

} // namespace

class ImageSourceTest : public TestHome {};

TEST_F(ImageSourceTest, LargeJpegShowsABoundedPreviewAndDecodesInFullInTheBackground)
{
    const QImage picture = gradient(3000, 2000);
    const QString path = makeFile(QStringLiteral("big.jpg"), encoded(picture, "jpeg"));
    platform::Error error;
    // A 500 x 500 bound for a 3000 x 2000 picture: fitting it gives 500 x 333, and the checks
    // accept widths from 400 to 500.
    auto source = ImageSource::open(path, QSize(500, 500), &error);
    ASSERT_TRUE(source) << error.description.toStdString();
    EXPECT_EQ(source->size(), QSize(3000, 2000));
    EXPECT_LE(source->preview().width(), 500);
    EXPECT_GE(source->preview().width(), 400);
    // The spy exists before the wait, so the signal is counted even if it comes through the event
    // loop after waitForFull returns.
    QSignalSpy loaded(source.get(), &ImageSource::fullLoaded);
    const QImage full = source->waitForFull();
    EXPECT_EQ(full.size(), QSize(3000, 2000));
    EXPECT_FALSE(source->fullError());
    EXPECT_TRUE(waitUntil([&] { return loaded.count() == 1; }));
    // The preview is the same picture: compare a corner's colour.
    const QRgb small = source->preview().pixel(source->preview().width() - 2, source->preview().height() - 2);
    const QRgb large = full.pixel(2990, 1990);
    EXPECT_NEAR(qRed(small), qRed(large), 12);
    EXPECT_NEAR(qGreen(small), qGreen(large), 12);
}

TEST_F(ImageSourceTest, OrientationTagTurnsPreviewAndFullAlike)
{
    // The stored pixels are 1200 x 600, and the Rotate90 tag makes the picture 600 x 1200 as
    // shown.
    const QByteArray jpeg = encoded(gradient(1200, 600), "jpeg", QImageIOHandler::TransformationRotate90);
    const QString path = makeFile(QStringLiteral("turned.jpg"), jpeg);
    // One bound is smaller than the picture and one larger, so the tag must be applied both when
    // the preview is scaled and when it is not.
    for (const QSize bound : {QSize(300, 300), QSize(4000, 4000)}) {
        auto source = ImageSource::open(path, bound);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->size(), QSize(600, 1200)) << bound.width();
        EXPECT_GT(source->preview().height(), source->preview().width()) << bound.width();
        EXPECT_EQ(source->waitForFull().size(), QSize(600, 1200)) << bound.width();
    }
    // The same bytes from memory must be turned the same way.
    auto fromData = ImageSource::openData(jpeg, QSize(300, 300));
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->waitForFull().size(), QSize(600, 1200));
}

TEST_F(ImageSourceTest, UndecodablePicturesAreRefusedWithAReason)
{
    const QByteArray jpeg = encoded(gradient(64, 64), "jpeg");
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"empty.jpg", {}},
        {"junk.jpg", QByteArray(4096, 'x')},
        {"header-only.jpg", jpeg.left(20)},
        {"text.png", QByteArray("just some words\n")},
        {"huge.png", pngDeclaring(20000, 20000)},
        {"wide.png", pngDeclaring(2000000000u, 1)},
    };
    // Every case must fail from a file, with an error that names the file, and must fail from
    // bytes as well.
    for (const auto &c : cases) {
        const QString path = makeFile(QString::fromLatin1(c.name), c.content);
        platform::Error error;
        auto source = ImageSource::open(path, QSize(500, 500), &error);
        EXPECT_FALSE(source) << c.name;
        EXPECT_TRUE(error) << c.name;
        EXPECT_TRUE(error.description.contains(QString::fromLatin1(c.name))) << error.description.toStdString();
        EXPECT_FALSE(ImageSource::openData(c.content, QSize(500, 500))) << c.name;
    }
    platform::Error missing;
    // A missing file fails with an error even when no bound is given.
    EXPECT_FALSE(ImageSource::open(docPath(QStringLiteral("nothing.png")), {}, &missing));
    EXPECT_TRUE(missing);
}

TEST_F(ImageSourceTest, OddPixelFormatsArriveAsThirtyTwoBitPixelsWithTheSameColours)
{
    const QImage base = gradient(90, 70);
    const struct {
        const char *name;
        QImage::Format format;
    } cases[] = {
        {"grey.png", QImage::Format_Grayscale8}, {"grey16.png", QImage::Format_Grayscale16},
        {"indexed.png", QImage::Format_Indexed8}, {"deep.png", QImage::Format_RGBA64},
        {"alpha.png", QImage::Format_ARGB32},
    };
    for (const auto &c : cases) {
        QImage picture = base.convertToFormat(c.format);
        // One translucent pixel, so the written PNG really uses its alpha channel.
        if (c.format == QImage::Format_ARGB32)
            picture.setPixel(5, 5, qRgba(10, 20, 30, 40));
        const QString path = makeFile(QString::fromLatin1(c.name), encoded(picture, "png"));
        auto source = ImageSource::open(path, QSize(40, 40));
        ASSERT_TRUE(source) << c.name;
        const QImage full = source->waitForFull();
        EXPECT_EQ(full.depth(), 32) << c.name;
        // Only the 16-bit RGBA and ARGB cases keep alpha; grey and indexed pictures arrive opaque.
        EXPECT_EQ(full.hasAlphaChannel(), c.format == QImage::Format_RGBA64 || c.format == QImage::Format_ARGB32)
            << c.name;
        // The expected image is the file read by Qt itself and converted to the same format, so
        // the check is an exact match of colours.
        const QImage expected = QImage(path).convertToFormat(full.format());
        EXPECT_TRUE(full == expected) << c.name;
        // The 40 x 40 bound is smaller than 90 x 70, so the preview must be scaled down.
        EXPECT_LE(source->preview().width(), 40) << c.name;
    }
}
