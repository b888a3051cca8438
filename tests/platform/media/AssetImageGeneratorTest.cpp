/*
 * Tests frame extraction from video files. A generator bound to one file reports the duration and
 * returns the picture shown at a requested time, also when moving backwards or past the end. The
 * static helper scales to a maximum size and applies the rotation stored in the track. Failures,
 * including a cancel requested before any work, come back as errors with a defined domain and
 * code.
 */
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaError.h"

#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <QFile>

using platform::AssetImageGenerator;
using platform::Error;
using platform::MediaAsset;
using platform::MediaError;

class AssetImageGeneratorTest : public TestHome {
protected:
    // 13 s: red until 10.5 s, blue until 11.5 s, lime to the end.
    QString stripedVideo()
    {
        const QString path = docPath("striped.mp4");
        QString log;
        EXPECT_TRUE(makeColourVideo(path, {{"red", 10.5}, {"blue", 1}, {"lime", 1.5}}, "32x24", {}, &log))
            << log.toStdString();
        return path;
    }
};

TEST_F(AssetImageGeneratorTest, PicksThePictureOnScreenAtEachTime)
{
    const QString path = stripedVideo();
    AssetImageGenerator generator(path);
    Error error;
    EXPECT_NEAR(generator.duration(&error), 13.0, 0.2);
    EXPECT_FALSE(error);

    // The colour helper classifies lime as the green primary.
    const struct {
        double seconds;
        const char *colour;
    } cases[] = {
        {0, "red"},     {5, "red"}, {11, "blue"}, {12.5, "green"}, {100, "green"}, // past the end: the last picture
        {10.8, "blue"}, {3, "red"},                                                // backwards after forwards
    };
    for (const auto &c : cases) {
        double actual = -1;
        Error e;
        const QImage image = generator.copyImageAtTime(c.seconds, &actual, &e);
        ASSERT_FALSE(image.isNull()) << c.seconds << " " << e.description.toStdString();
        EXPECT_EQ(dominantPrimary(centreColour(image)).toStdString(), c.colour) << "at " << c.seconds;
        EXPECT_EQ(image.size(), QSize(32, 24));
        // The reported time stays at or below the later of the request and 13 s. Before the end it
        // must also be within 0.11 s, so a request at 11 s accepts 10.89 to 11.11.
        EXPECT_LE(actual, std::max(c.seconds, 13.0)) << c.seconds;
        if (c.seconds < 13) {
            EXPECT_NEAR(actual, c.seconds, 0.11) << c.seconds;
        }
    }
}

TEST_F(AssetImageGeneratorTest, FitsTheMaximumSizeAndTurnsUpright)
{
    const QString wide = docPath("wide.mp4");
    ASSERT_TRUE(makeColourVideo(wide, {{"red", 1}}, "320x240"));
    // 320x240 fitted into 92x92 keeps its aspect: the scale is 92/320 = 0.2875, so the height is
    // 240 × 0.2875 = 69.
    EXPECT_EQ(AssetImageGenerator::imageAtTime(wide, 0.5, QSize(92, 92)).size(), QSize(92, 69));
    EXPECT_EQ(AssetImageGenerator::imageAtTime(wide, 0.5).size(), QSize(320, 240)); // natural size

    // A phone video filmed upright: stored landscape (red left, blue right)
    // with a display matrix; our upright picture must match ffmpeg's own.
    const QString stored = docPath("stored.mp4");
    // A 64x48 red frame whose right half (from x 32, 32 wide) is filled blue, encoded once so the
    // rotation tag can be added by stream copy.
    ASSERT_TRUE(
        runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=1,drawbox=x=32:y=0:w=32:h=48:color=blue:t=fill",
                   "-c:v", "mpeg4", "-q:v", "2", stored}));
    const QString turned = docPath("turned.mp4");
    ASSERT_TRUE(runFfmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));
    const QString reference = docPath("reference.png");
    // ffmpeg applies the rotate tag when decoding, so its first frame is the upright 48x64
    // reference.
    ASSERT_TRUE(runFfmpeg({"-i", turned, "-frames:v", "1", reference}));
    const QImage expected(reference);
    ASSERT_EQ(expected.size(), QSize(48, 64));

    auto asset = MediaAsset::open(turned);
    ASSERT_TRUE(asset);
    // Either quarter turn passes; the size and colour layout checked below decide the result.
    EXPECT_TRUE(asset->videoRotation() == 90 || asset->videoRotation() == 270);
    EXPECT_EQ(asset->naturalSize(), QSize(48, 64));
    const QImage upright = AssetImageGenerator::imageAtTime(turned, 0.5);
    ASSERT_EQ(upright.size(), QSize(48, 64));
    // Compares halves by dominant colour rather than by pixel, so decoding differences between the
    // two paths do not matter. After the turn, red and blue sit one above the other.
    const auto topAndBottom = [](const QImage &image) {
        return dominantPrimary(centreColour(image.copy(0, 0, image.width(), image.height() / 2))) + "/" +
            dominantPrimary(centreColour(image.copy(0, image.height() / 2, image.width(), image.height() / 2)));
    };
    EXPECT_EQ(topAndBottom(upright).toStdString(), topAndBottom(expected).toStdString());
    // The upright 48x64 fitted into 24x24 scales by 24/64 = 0.375, giving 18x24.
    EXPECT_EQ(AssetImageGenerator::imageAtTime(turned, 0.5, QSize(24, 24)).size(), QSize(18, 24));
    AssetImageGenerator raw(turned);
    // Without the track transform the frame keeps its stored 64x48 orientation.
    raw.setAppliesPreferredTrackTransform(false);
    EXPECT_EQ(raw.copyImageAtTime(0.5).size(), QSize(64, 48));
}

TEST_F(AssetImageGeneratorTest, UnreadableFilesGiveClearErrors)
{
    const QString garbage = makeFile("garbage.mp4", QByteArray(4096, '\x5a'));
    const QString audio = docPath("tone.m4a");
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", audio}));
    const QString good = docPath("good.mp4");
    ASSERT_TRUE(makeColourVideo(good, {{"red", 4}}, "64x48"));
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Keeps only the first third of the video's bytes.
    const QString truncated = makeFile("truncated.mp4", in.read(in.size() / 3));

    const struct {
        QString path;
        QString domain;
        int code;
    } cases[] = {
        {docPath("missing.mp4"), Error::CocoaDomain, Error::FileNoSuchFile},
        {garbage, MediaError::Domain, MediaError::FileFormatNotRecognized},
        {audio, MediaError::Domain, MediaError::OperationNotSupportedForAsset},
    };
    // A missing file reports the file-system error, while unreadable bytes and a file with no
    // video each report their own media code. Every error carries a description.
    for (const auto &c : cases) {
        Error error;
        EXPECT_TRUE(AssetImageGenerator::imageAtTime(c.path, 1, {}, &error).isNull()) << c.path.toStdString();
        EXPECT_EQ(error.domain, c.domain) << c.path.toStdString();
        EXPECT_EQ(error.code, c.code) << c.path.toStdString();
        EXPECT_FALSE(error.description.isEmpty());
    }

    // A cut-off file either still yields an early picture or fails cleanly.
    Error error;
    // Asks for 11 s, beyond the 4 s the video held even before it was cut.
    const QImage partial = AssetImageGenerator::imageAtTime(truncated, 11, {}, &error);
    EXPECT_TRUE(!partial.isNull() || error.isError());
}

TEST_F(AssetImageGeneratorTest, CancelStopsTheWork)
{
    const QString path = stripedVideo();
    AssetImageGenerator generator(path);
    // Cancelling before any request is enough: the next copy returns no image and a user-cancelled
    // error.
    generator.cancel();
    Error error;
    EXPECT_TRUE(generator.copyImageAtTime(11, nullptr, &error).isNull());
    EXPECT_TRUE(error.isUserCancelled());
}
