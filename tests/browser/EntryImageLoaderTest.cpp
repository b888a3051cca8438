/*
 * Checks how browser entries get their pictures: a type icon goes in tempImage, and a thumbnail or
 * fitted picture goes in image. The fixture clears the folder loader's start-up state, waits for
 * it to be idle, writes solid-colour pictures into the documents folder and builds bare entries
 * for them. The first two tests read a real folder through ListingHarness, whose listing handler
 * asks for images. The others drive an EntryImageLoader directly with a local recursive mutex.
 * Colours are checked at the image centre, sizes against the loader's icon and thumbnail sizes,
 * and sharing by QImage cache keys.
 */
#include "ListingHarness.h"

#include "platform/foundation/Dispatch.h"

#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <QProcess>

class EntryImageLoaderTest : public TestHome {
protected:
    // Waits until no reload is under way, so each test starts from an idle loader rather than from
    // one still reading.
    void SetUp() override
    {
        TestHome::SetUp();
        LocalFolderLoader::setInitializing(false);
        ASSERT_TRUE(waitUntil([] { return !LocalFolderLoader::reloadInProgress(); }));
    }
    void TearDown() override
    {
        // Lets background image work on the global queues finish before the home folder is torn
        // down beneath it.
        platform::Dispatch::waitForGlobalQueues(20000);
        TestHome::TearDown();
    }
    // Writes a width-by-height picture of one colour to the documents folder, replacing any file
    // of that name; a failed save is reported but the path is still returned.
    QString savePicture(const QString &name, int width, int height, Qt::GlobalColor colour)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = docPath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // displayName is copied from title() only after the URL is assigned; the folder flag only
    // marks isDirectory and creates nothing on disk.
    static FileInfoPtr entryFor(const QString &path, bool folder = false)
    {
        FileInfoPtr e = FileInfo::create();
        e->URL = QUrl::fromLocalFile(path);
        e->displayName = e->title();
        e->isDirectory = folder;
        return e;
    }
};

TEST_F(EntryImageLoaderTest, AnElevenSecondVideoShowsItsPictureAtElevenSeconds)
{
    const QString video = docPath("holiday.mp4");
    QString log;
    // Ten and a half seconds of red then half a second of blue make an eleven-second clip whose
    // last frames are blue; the maker's log is printed if it fails.
    ASSERT_TRUE(makeColourVideo(video, {{"red", 10.5}, {"blue", 0.5}}, "320x240", {}, &log)) << log.toStdString();
    ListingHarness browser(documents());
    browser.loader.reloadLocalFiles(true);
    ASSERT_TRUE(waitUntil([&] { return browser.named("holiday.mp4") != nullptr; }));
    const FileInfoPtr entry = browser.named("holiday.mp4");
    // The thumbnail arrives in the background, so the test polls until image is filled.
    ASSERT_TRUE(waitUntil([&] { return !entry->image.isNull(); }, 20000));
    EXPECT_EQ(dominantPrimary(centreColour(entry->image)).toStdString(), "blue");
    // A 320x240 frame fitted to the 92-point thumbnail width gives 92 by 240*92/320 = 69.
    EXPECT_EQ(entry->image.size(), QSize(92, 69));
    EXPECT_TRUE(entry->tempImage.isNull()); // the type icon gave way to the thumbnail
    EXPECT_FALSE(entry->imageDownloading);
    EXPECT_GE(browser.imageUpdates, 1);

    double length = 0;
    // The static call also reports the clip's length through the out parameter: 10.5 + 0.5 = 11
    // seconds, allowed to be off by 0.2.
    EntryImageLoader::generateThumbImage(video, {}, &length);
    EXPECT_NEAR(length, 11.0, 0.2);
    // A broken video gives no thumbnail; the type icon stays.
    const FileInfoPtr broken = entryFor(makeFile("broken.mov", "not a movie"));
    // A file that is not a movie is asked for its picture like any other entry, and the checks
    // follow straight after the call.
    browser.images.setInfoImage(broken, false, false);
    EXPECT_TRUE(broken->image.isNull());
    EXPECT_FALSE(broken->tempImage.isNull());
}

TEST_F(EntryImageLoaderTest, TouchedPictureGetsANewThumbnail)
{
    const QString path = savePicture("photo.png", 400, 200, Qt::red);
    ListingHarness browser(documents());
    browser.loader.startWatching();
    browser.loader.reloadLocalFiles(true);
    ASSERT_TRUE(
        waitUntil([&] { return browser.named("photo.png") && !browser.named("photo.png")->image.isNull(); }, 10000));
    const FileInfoPtr entry = browser.named("photo.png");
    EXPECT_EQ(dominantPrimary(centreColour(entry->image)).toStdString(), "red");
    // 400x200 fitted to 92 wide keeps the 2:1 shape: 92 by 46.
    EXPECT_EQ(entry->image.size(), QSize(92, 46));

    // New content, then the date is set by another program.
    savePicture("photo.png", 400, 200, Qt::blue);
    // Two minutes ahead of now, so the new date cannot equal the one already read, even within the
    // same second.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 120;
    // touch -d @seconds sets the modification time from an epoch count; execute returns the
    // program's exit code, 0 on success.
    ASSERT_EQ(QProcess::execute("touch", {"-d", QStringLiteral("@%1").arg(later), path}), 0);
    // The watcher's new reading flags the existing entry as modified; the blue thumbnail may come
    // later, hence a second wait.
    EXPECT_TRUE(waitUntil([&] { return entry->modified; }));
    EXPECT_TRUE(waitUntil(
        [&] { return !entry->image.isNull() && dominantPrimary(centreColour(entry->image)) == "blue"; }, 10000));
    EXPECT_EQ(browser.named("photo.png"), entry); // the same entry, kept across readings
}

TEST_F(EntryImageLoaderTest, IconsForFoldersTypesAndPicturesAtOnce)
{
    std::recursive_mutex lock;
    EntryImageLoader loader(lock);
    // A loader built without the small-screen flag uses 128-point icons and 92-point thumbnails.
    EXPECT_EQ(loader.iconSize(), 128);
    EXPECT_EQ(loader.thumbnailSize(), 92);

    const FileInfoPtr folder = entryFor(makeFolder("Projects"), true);
    loader.setInfoImage(folder, true, false);
    ASSERT_FALSE(folder->image.isNull());
    EXPECT_EQ(folder->image.size(), QSize(128, 128));
    // Equal cache keys mean the entry holds the loader's single folder image rather than a copy
    // drawn for it.
    EXPECT_EQ(folder->image.cacheKey(), loader.folderIcon().cacheKey()); // made once

    // Type icons: by extension, shared while someone shows them.
    FileInfoPtr pdf = entryFor(makeFile("a.pdf"));
    FileInfoPtr pdf2 = entryFor(makeFile("b.PDF"));
    FileInfoPtr text = entryFor(makeFile("c.txt"));
    FileInfoPtr unknown = entryFor(makeFile("d.qqq"));
    for (const auto &e : {pdf, pdf2, text, unknown}) {
        loader.setInfoImage(e, true, true);
        ASSERT_FALSE(e->tempImage.isNull()) << e->title().toStdString();
        EXPECT_EQ(e->tempImage.size(), QSize(128, 128));
        EXPECT_TRUE(e->image.isNull()); // only the icon was asked for
    }
    // a.pdf and b.PDF share one icon, so the extension is matched without regard to case; the pdf
    // and txt icons differ.
    EXPECT_EQ(pdf->tempImage.cacheKey(), pdf2->tempImage.cacheKey());
    EXPECT_NE(pdf->tempImage.cacheKey(), text->tempImage.cacheKey());

    // Held weakly: once no entry shows the pdf icon it is made afresh.
    const qint64 oldKey = pdf->tempImage.cacheKey();
    pdf.reset();
    pdf2.reset();
    // With both entries gone, the next request draws a new image, so its key differs from the one
    // recorded.
    EXPECT_NE(loader.fileIcon("pdf").cacheKey(), oldKey);

    // Without the background: the picture, fitted to the icon size.
    const FileInfoPtr picture = entryFor(savePicture("wide.jpg", 1000, 500, Qt::red));
    loader.setInfoImage(picture, false, false);
    // A 1000x500 picture is fitted into 128 points: 128 by 64.
    EXPECT_EQ(picture->image.size(), QSize(128, 64));

    // On a small phone everything is 74 points.
    EntryImageLoader small(lock, true);
    EXPECT_EQ(small.iconSize(), 74);
    EXPECT_EQ(small.thumbnailSize(), 74);
    const FileInfoPtr other = entryFor(docPath("wide.jpg"));
    // downloadImage sets imageDownloading at once and fills image later, so the test waits for it.
    small.downloadImage(other);
    EXPECT_TRUE(other->imageDownloading);
    small.downloadImage(other); // one fetch per entry at a time
    ASSERT_TRUE(waitUntil([&] { return !other->image.isNull(); }));
    // The same 1000x500 picture fitted into 74 points: 74 by 37.
    EXPECT_EQ(other->image.size(), QSize(74, 37));
}

TEST_F(EntryImageLoaderTest, LinkFilesUseTheGlyphsOfTheIconFont)
{
    std::recursive_mutex lock;
    EntryImageLoader loader(lock);
    QList<char32_t> drawn;
    // Replaces glyph drawing with a recorder that logs each code point and returns a dark blue
    // square of the requested size, so no icon font is needed.
    loader.setGlyphRenderer([&](char32_t codePoint, int size) {
        drawn << codePoint;
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::darkBlue);
        return image;
    });
    const FileInfoPtr link = entryFor(makeFile("site.webloc"));
    const FileInfoPtr bundle = entryFor(makeFolder("notes.rtfd"));
    loader.setInfoImage(link, true, false);
    loader.setInfoImage(bundle, true, false);
    EXPECT_FALSE(link->image.isNull());
    EXPECT_FALSE(bundle->image.isNull());
    const FileInfoPtr folder = entryFor(makeFolder("Folder"), true);
    // A folder entry asked for without the background still goes through the glyph renderer.
    loader.setInfoImage(folder, false, false);
    // Each of the three kinds must have drawn its own glyph constant; other code points may have
    // been drawn as well.
    EXPECT_TRUE(drawn.contains(EntryImageLoader::WebLinkGlyph));
    EXPECT_TRUE(drawn.contains(EntryImageLoader::RichTextBundleGlyph));
    EXPECT_TRUE(drawn.contains(EntryImageLoader::FolderGlyph));
}
