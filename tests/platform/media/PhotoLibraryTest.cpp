// The photo library read from the Pictures and Videos folders.
#include "platform/media/PhotoLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
// Writes `relative` under `root`, dated `modified` as a copy that kept its date.
void makeDated(const QString &root, const QString &relative, const QDateTime &modified)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write("x"), 1);
    ASSERT_TRUE(f.flush()); // a later write would date the file now
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}
} // namespace

TEST(PhotoLibraryTest, ListsPicturesAndVideosNewestTakenFirst)
{
    QTemporaryDir pictures, videos;
    ASSERT_TRUE(pictures.isValid() && videos.isValid());
    const QDateTime base(QDate(2021, 5, 1), QTime(12, 0), Qt::UTC);
    // Written in this order (so born in it), taken in another.
    makeDated(pictures.path(), "old.JPG", base.addYears(-3));
    makeDated(pictures.path(), "trip/new.png", base.addDays(2));
    makeDated(videos.path(), "middle.MOV", base);
    makeDated(pictures.path(), "notes.txt", base.addYears(1));
    makeDated(pictures.path(), ".hidden.jpg", base.addYears(1));
    platform::PhotoLibrary::setFolders({pictures.path(), videos.path()});
    QStringList names;
    QList<platform::PhotoAsset::Type> types;
    for (const platform::PhotoAsset &a : platform::PhotoLibrary::assets()) {
        names << a.fileName;
        types << a.type;
    }
    EXPECT_EQ(names, (QStringList{"new.png", "middle.MOV", "old.JPG"}));
    EXPECT_EQ(types, (QList<platform::PhotoAsset::Type>{platform::PhotoAsset::Type::Image,
                                                         platform::PhotoAsset::Type::Video,
                                                         platform::PhotoAsset::Type::Image}));
}
