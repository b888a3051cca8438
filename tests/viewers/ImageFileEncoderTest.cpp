// The size goal and the JPEG quality it leads to.
#include "PictureFixtures.h"

#include "viewers/ImageFileEncoder.h"

#include <gtest/gtest.h>

using namespace PictureFixtures;

TEST(ImageFileEncoder, SizeGoalScalesTheOldFileByTheAreaPlusATenth)
{
    struct Case {
        quint64 fileSize;
        QSizeF original, edited;
        quint64 goal;
    };
    const Case cases[] = {
        {2'000'000, {4000, 3000}, {2000, 1500}, 550'000}, // half width, half height
        {2'000'000, {4000, 3000}, {4000, 3000}, 2'200'000},
        {1'000'001, {100, 100}, {50, 100}, 550'000}, // 500000.5 truncated, then a tenth more
        {1000, {300, 200}, {200, 300}, 1100},        // a quarter turn keeps the area
        {0, {300, 200}, {150, 100}, 0},              // no old file: no goal
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageFileEncoder::sizeGoal(c.fileSize, c.original, c.edited), c.goal) << c.fileSize;
}

// The rule written the slow way: from 100 down by 5 until the data fits.
static int slowQuality(const QImage &image, quint64 goal)
{
    int quality = 100;
    QByteArray data = ImageFileEncoder::jpeg(image, quality);
    while (quint64(data.size()) > goal && quality - 5 >= 0) {
        quality -= 5;
        data = ImageFileEncoder::jpeg(image, quality);
    }
    return quality;
}

TEST(ImageFileEncoder, QualityForAGoalIsTheFirstThatFitsFromTheTop)
{
    const QImage photo = noisyPhoto(700, 520);
    const qint64 at80 = ImageFileEncoder::jpeg(photo, 80).size();
    const qint64 at35 = ImageFileEncoder::jpeg(photo, 35).size();
    const qint64 at100 = ImageFileEncoder::jpeg(photo, 100).size();
    const quint64 goals[] = {quint64(at80), quint64(at80 - 1), quint64(at35), quint64(at35 + 1), quint64(at100),
                             quint64(at100 * 3), 1000 /* nothing fits */};
    for (const quint64 goal : goals) {
        int quality = -1;
        const QByteArray data = ImageFileEncoder::jpegForGoal(photo, goal, &quality);
        EXPECT_EQ(quality, slowQuality(photo, goal)) << "goal " << goal;
        EXPECT_EQ(data, ImageFileEncoder::jpeg(photo, quality)) << "goal " << goal;
    }
    int quality = -1;
    ImageFileEncoder::jpegForGoal(photo, 0, &quality);
    EXPECT_EQ(quality, 75);
}
