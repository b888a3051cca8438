#include "platform/media/PictureReader.h"

#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <libheif/heif.h>

using platform::Error;
using platform::PictureReader;

namespace {

// Writes a one-colour HEIC picture with libheif's own encoder.
bool writeHeic(const QString &path, int width, int height, QColor colour)
{
    heif_image *image = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code)
        return false;
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    uint8_t *data = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = data + y * stride + x * 3;
            p[0] = uint8_t(colour.red());
            p[1] = uint8_t(colour.green());
            p[2] = uint8_t(colour.blue());
        }
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 90);
        ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
            heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    heif_image_release(image);
    return ok;
}

QString saveImage(const QString &path, int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path) ? path : QString();
}

} // namespace

class PictureReaderTest : public TestHome {};

TEST_F(PictureReaderTest, ReadsEachFormatFittedInsideTheBox)
{
    ASSERT_TRUE(writeHeic(docPath("photo.heic"), 300, 200, QColor(0, 200, 0)));
    const struct {
        QString path;
        QSize maxSize;
        QSize expected;
        const char *colour;
    } cases[] = {
        {saveImage(docPath("wide.png"), 400, 200, Qt::red), QSize(92, 92), QSize(92, 46), "red"},
        {saveImage(docPath("tall.jpg"), 100, 400, Qt::blue), QSize(92, 92), QSize(23, 92), "blue"},
        {saveImage(docPath("shot.jpeg"), 640, 480, Qt::red), QSize(128, 128), QSize(128, 96), "red"},
        {saveImage(docPath("small.png"), 20, 10, Qt::blue), QSize(92, 92), QSize(20, 10), "blue"}, // never enlarged
        {docPath("photo.heic"), QSize(92, 92), QSize(92, 61), "green"},
        {docPath("photo.heic"), QSize(), QSize(300, 200), "green"},
    };
    for (const auto &c : cases) {
        Error error;
        const QImage image = PictureReader::read(c.path, c.maxSize, &error);
        ASSERT_FALSE(image.isNull()) << c.path.toStdString() << ": " << error.description.toStdString();
        EXPECT_EQ(image.size(), c.expected) << c.path.toStdString();
        EXPECT_EQ(dominantPrimary(centreColour(image)).toStdString(), c.colour) << c.path.toStdString();
    }
}

TEST_F(PictureReaderTest, BrokenAndMissingPicturesGiveErrors)
{
    QByteArray png;
    {
        QImage image(50, 50, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(docPath("whole.png")));
        png = readFile(docPath("whole.png"));
    }
    const struct {
        QString path;
        int code;
    } cases[] = {
        {docPath("missing.png"), Error::FileNoSuchFile},
        {makeFile("text.jpg", "just some words"), Error::FileReadCorruptFile},
        {makeFile("cut.heic",
                  QByteArray("\0\0\0\x18"
                             "ftypheic\0\0\0\0mif1heic",
                             24)),
         Error::FileReadCorruptFile},
        {makeFile("half.png", png.left(png.size() / 2)), Error::FileReadCorruptFile},
    };
    for (const auto &c : cases) {
        Error error;
        EXPECT_TRUE(PictureReader::read(c.path, QSize(92, 92), &error).isNull()) << c.path.toStdString();
        EXPECT_EQ(error.code, c.code) << c.path.toStdString();
        EXPECT_FALSE(error.description.isEmpty());
    }
}
