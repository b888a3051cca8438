/*
 * Writes a 41x27 gradient picture, with and without a transparent corner, in each format that
 * PictureWriter claims it can write. For each one, the test checks that PictureReader finds the
 * same format from the file alone, reads back the same size and, for formats with alpha, keeps the
 * corner transparent. GIF, an empty format name and SVG must be refused with an error set. The
 * last test checks that PictureReader::isLosslessWebp tells lossless WebP from lossy, with and
 * without alpha. It must also reject truncated data, an oversized chunk length and PNG.
 */
#include "platform/media/PictureReader.h"
#include "platform/media/PictureWriter.h"

#include "support/TestHome.h"

using platform::Error;
using platform::PictureReader;
using platform::PictureWriter;

namespace {

// Odd sizes (HEVC works in blocks; chroma is halved) and, optionally, a
// transparent corner.
QImage picture(bool transparent)
{
    QImage image(41, 27, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 6, y * 9, 200, transparent && x < 10 && y < 10 ? 0 : 255));
    return image;
}

} // namespace

class PictureWriterTest : public TestHome {};

TEST_F(PictureWriterTest, WritesEachWritableFormatSoThatItReadsBackAsThatFormat)
{
    for (const QByteArray format : {"png", "jpeg", "webp", "tiff", "bmp", "ico", "heif"}) {
        for (const bool transparent : {false, true}) {
            SCOPED_TRACE(format.toStdString() + (transparent ? " with transparency" : ""));
            ASSERT_TRUE(PictureWriter::canWrite(format));
            Error error;
            const QByteArray data = PictureWriter::write(picture(transparent), format, -1, &error);
            ASSERT_FALSE(data.isEmpty()) << error.description.toStdString();
            // The file has no suffix, so formatOfFile can only get the right format from the
            // content.
            const QString path = makeFile(QStringLiteral("written"), data);
            EXPECT_EQ(PictureReader::formatOfFile(path), format);
            const QImage back = PictureReader::read(path, {}, &error);
            ASSERT_EQ(back.size(), QSize(41, 27)) << error.description.toStdString();
            // JPEG and BMP are excluded from the alpha checks. Pixel (2,2) lies inside the
            // transparent square and (30,20) lies outside it.
            const bool keepsAlpha = format != "jpeg" && format != "bmp";
            if (transparent && keepsAlpha) {
                EXPECT_EQ(qAlpha(back.pixel(2, 2)), 0);
                EXPECT_EQ(qAlpha(back.pixel(30, 20)), 255);
            }
        }
    }
}

TEST_F(PictureWriterTest, GifAndUnknownFormatsAreNotWrittenAndSaySo)
{
    // An empty format name and a known but unwritable format must both be refused.
    for (const QByteArray format : {"gif", "", "svg"}) {
        EXPECT_FALSE(PictureWriter::canWrite(format)) << format.toStdString();
        Error error;
        EXPECT_TRUE(PictureWriter::write(picture(false), format, -1, &error).isEmpty());
        EXPECT_TRUE(error) << format.toStdString();
    }
}

TEST_F(PictureWriterTest, LosslessWebpIsToldFromLossyByItsFirstChunks)
{
    const QImage opaque = picture(false);
    const QImage transparent = picture(true);
    const QByteArray lossless = PictureWriter::write(opaque, "webp", PictureWriter::Lossless);
    const QByteArray lossy = PictureWriter::write(opaque, "webp", 80);
    // With transparency a lossy WebP is an extended file: VP8X, ALPH, then VP8.
    const QByteArray lossyAlpha = PictureWriter::write(transparent, "webp", 80);
    const QByteArray losslessAlpha = PictureWriter::write(transparent, "webp", PictureWriter::Lossless);
    // A RIFF WebP file starts with 12 bytes of RIFF, size and WEBP, so offset 12 holds the first
    // chunk's tag. Asserting VP8X there makes sure the alpha cases really are extended files.
    ASSERT_EQ(lossyAlpha.mid(12, 4), "VP8X");
    EXPECT_TRUE(PictureReader::isLosslessWebp(lossless));
    EXPECT_TRUE(PictureReader::isLosslessWebp(losslessAlpha));
    EXPECT_FALSE(PictureReader::isLosslessWebp(lossy));
    EXPECT_FALSE(PictureReader::isLosslessWebp(lossyAlpha));
    // Cut short, damaged or another format: not lossless WebP.
    EXPECT_FALSE(PictureReader::isLosslessWebp(lossless.left(14)));
    QByteArray huge = lossyAlpha;
    // Offset 16 is the first chunk's size field, right after its 4-byte tag.
    huge.replace(16, 4, QByteArray("\xff\xff\xff\xff", 4)); // the first chunk claims 4 GB
    EXPECT_FALSE(PictureReader::isLosslessWebp(huge));
    EXPECT_FALSE(PictureReader::isLosslessWebp(PictureWriter::write(opaque, "png")));
}
