/*
 * Checks PictureReader::read on pictures made in the test home. Each readable format is scaled to
 * fit inside the box with its aspect ratio kept. A picture is never enlarged, and an empty box
 * returns it at full size. Files that are missing, are not pictures, are a short HEIC or are half
 * a PNG give a null image, the expected error code and a non-empty description. The support
 * fixtures supply docPath, makeFile, readFile, the image-taking writeHeic and the colour checks.
 */
#include "platform/media/PictureReader.h"

#include "support/HeicFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestHome.h"

using platform::Error;
using platform::PictureReader;

namespace {

// A one-colour HEIC picture.
bool writeHeic(const QString &path, int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    // With two arguments this calls the fixture's writeHeic that takes a QImage, not this
    // four-argument overload.
    return writeHeic(path, image);
}

QString saveImage(const QString &path, int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    // QImage::save picks PNG or JPEG from the suffix. If saving fails, the empty path makes the
    // read assertion for that case fail.
    return image.save(path) ? path : QString();
}

} // namespace

class PictureReaderTest : public TestHome {};

TEST_F(PictureReaderTest, ReadsEachFormatFittedInsideTheBox)
{
    ASSERT_TRUE(writeHeic(docPath("photo.heic"), 300, 200, QColor(0, 200, 0)));
    // Expected sizes come from scaling by the smaller ratio and rounding down. For example,
    // 400x200 in 92x92 gives 92x46, 100x400 gives 23x92, 640x480 in 128x128 gives 128x96, and
    // 300x200 gives 92 by 61.33, so 61.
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
        // Only the dominant primary at the centre is compared, because JPEG and HEIC are lossy and
        // do not keep exact pixel values.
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
        // The valid PNG is read back as bytes so that its first half can be written as a damaged
        // file below.
        png = readFile(docPath("whole.png"));
    }
    // The explicit length of 24 for the HEIC bytes keeps the embedded zero bytes, which would
    // otherwise end the literal early.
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
