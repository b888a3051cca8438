// Importing songs of the music library into a browser's folder: the
// question above ten songs, the names the files get, songs that are not on
// the device, cancelling between songs; and the library itself.
#include "RecordingCoordinator.h"
#include "UiTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaLibrary.h"
#include "support/MediaFixtures.h"
#include "viewers/BVMusicImporter.h"
#include "vocabulary/Notifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using platform::MediaItem;
using platform::MediaLibrary;

// Each test gets a fresh music folder under the test home, registered with MediaLibrary, and an
// empty "Imported" target folder. Every BatchActionFinished action posted during the test is
// recorded as an int in `actions`.
class MusicImportTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // From here on, each BVCoordinator lookup made by the importer returns the recording
        // coordinator, so its questions, messages and scrolls can be checked afterwards.
        BVCoordinator::setProvider([this] { return &coordinator; });
        showRoot(&root);
        music = home() + "/Music";
        QDir().mkpath(music);
        // MediaLibrary finds songs in this folder; TearDown sets it back to an empty path so it
        // does not carry over into other tests.
        MediaLibrary::setMusicFolder(music);
        target = makeFolder("Imported");
        // Only notifications that BatchActionFinished::read accepts are recorded, one int per
        // finished batch. A run that is refused therefore leaves `actions` empty, and a completed
        // run adds exactly one entry.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, Notify::BatchActionFinished, {}, [this](const platform::Notification &n) {
                if (auto action = BatchActionFinished::read(n))
                    actions << int(action->action);
            });
    }
    void TearDown() override
    {
        // The observer's lambda captures `this`, so it is removed before the base TearDown, while
        // the fixture is still whole.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        MediaLibrary::setMusicFolder({});
        ScreenTest::TearDown();
    }
    // A song file in the library, and the item the picker would hand over.
    MediaItem song(const QString &file, const QString &title, double seconds = 0.3)
    {
        // `file` may contain subfolders, as in the library test ("Rock/Live/two.m4a"), so the
        // parent folder is created first.
        const QString path = music + "/" + file;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString log;
        // If tone generation fails, the test fails and shows the tool's log, but the item is still
        // returned and the test goes on.
        EXPECT_TRUE(makeTone(path, seconds, title, "Artist", "Album", false, {}, &log)) << log.toStdString();
        MediaItem item;
        item.assetURL = QUrl::fromLocalFile(path);
        item.title = title;
        return item;
    }
    // The list is sorted by name and includes hidden files, so a stray dot-file left behind by an
    // import would show up in the expected lists.
    QStringList imported() const { return QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Runs an import and waits for its end.
    void runImport(const QList<MediaItem> &items)
    {
        bool ended = false;
        QObject::connect(&importer, &BVMusicImporter::runFinished, [&] { ended = true; });
        importer.importItems(&browser, items);
        // The wait runs only when importItems returns with work still in progress. A run refused
        // at the question, or one that finished synchronously, returns at once.
        if (importer.isRunning())
            ASSERT_TRUE(waitUntil([&] { return ended; }, 30000));
    }

    RecordingCoordinator coordinator;
    RecordingScreen root;
    QString music;
    QString target;
    // This is built with an empty folder because `target` is only known after SetUp; each test
    // reassigns it through USE_TARGET.
    StandInBrowser browser{&root, QString()};
    BVMusicImporter importer;
    QList<int> actions;

};

// The browser's folder is only known once the home exists.
#define USE_TARGET() browser = StandInBrowser(&root, target)

// Declining the question for 11 songs imports nothing and posts no finished batch. Exactly ten
// songs ask nothing. Accepting for 11 then imports them beside the first ten: 10 + 11 = 21 files,
// so the titles that are already taken must get new names.
TEST_F(MusicImportTest, MoreThanTenSongsAreConfirmedFirst)
{
    USE_TARGET();
    QList<MediaItem> eleven;
    for (int i = 0; i < 11; ++i)
        eleven << song(QStringLiteral("s%1.m4a").arg(i), QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0')));

    coordinator.answerYes = false;
    runImport(eleven);
    EXPECT_EQ(coordinator.questions, QStringList{"Are you sure you want to import 11 Songs?"});
    EXPECT_TRUE(imported().isEmpty());
    EXPECT_TRUE(actions.isEmpty());

    coordinator.questions.clear();
    runImport(eleven.mid(0, 10));
    EXPECT_TRUE(coordinator.questions.isEmpty());
    EXPECT_EQ(imported().size(), 10);
    EXPECT_EQ(actions, QList<int>{2});

    coordinator.answerYes = true;
    runImport(eleven);
    EXPECT_EQ(coordinator.questions.size(), 1);
    EXPECT_EQ(imported().size(), 21);
}

// The two "Title" songs become "Title.m4a" and "Title 1.m4a". The titles ".." and "" both fall
// back to "Untitled Song", so the later one is numbered. Slashes become "-" and a leading dot
// becomes "_", so no name leaves the folder.
TEST_F(MusicImportTest, TitlesBecomeSafeFreeNamesInTheFolder)
{
    USE_TARGET();
    runImport({song("a.m4a", "Title"), song("b.m4a", "Title"), song("c.mp3", "Tune"), song("d.m4a", "../x"),
               song("e.m4a", "a/b"), song("f.m4a", ".."), song("g.m4a", "")});
    EXPECT_EQ(imported(), QStringList({"Title 1.m4a", "Title.m4a", "Tune.mp3", "Untitled Song 1.m4a",
                                       "Untitled Song.m4a", "_.-x.m4a", "a-b.m4a"}));
    // Nothing landed beside the folder.
    EXPECT_EQ(QDir(documents()).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(QFileInfo::exists(documents() + "/x.m4a"));
    // An MP3 keeps its extension and its audio; the others are AAC in M4A.
    EXPECT_EQ(probeAudio(target + "/Tune.mp3").first, "mp3");
    EXPECT_EQ(probeAudio(target + "/Title 1.m4a").first, "aac");
    // Exactly one scroll is made, to the last song imported: g's empty title is the second
    // "Untitled Song", hence " 1".
    EXPECT_EQ(coordinator.scrolledTo, QStringList{target + "/Untitled Song 1.m4a"});
    // The temporary directory is empty after the run, so every intermediate export file was
    // removed.
    EXPECT_TRUE(QDir(platform::AppHome::temporaryDirectory()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Worked cases: "../x" becomes "_.-x", with the leading dot turned into "_" and the slash into
// "-". Names that are empty, blank, "." or ".." become "Untitled Song". A NUL and a tab each
// become a separator. A 300-character title is cut to 115 characters.
TEST_F(MusicImportTest, SafeFileNames)
{
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {"Plain", "Plain"},
        {"../x", "_.-x"},
        {"a/b/c", "a-b-c"},
        {QStringLiteral("nul") + QChar(0) + "byte", "nul-byte"},
        {".", "Untitled Song"},
        {"..", "Untitled Song"},
        {"", "Untitled Song"},
        {"   ", "Untitled Song"},
        {".hidden", "_hidden"},
        {"tab\there", "tab here"},
        {QString(300, QChar(0x00e9)), QString(115, QChar(0x00e9))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BVMusicImporter::safeFileName(c.title), c.name) << c.title.toStdString();
}

// An item with no assetURL is reported by its title and skipped. The songs on either side still
// import, and the run ends with a single finished batch.
TEST_F(MusicImportTest, ASongNotOnTheDeviceIsReportedAndTheOthersImport)
{
    USE_TARGET();
    MediaItem ghost;
    ghost.title = "Ghost";
    runImport({song("a.m4a", "First"), ghost, song("b.m4a", "Last")});
    EXPECT_EQ(coordinator.messages, QStringList{"Cannot Import Song|Ghost is not stored on your device."});
    EXPECT_EQ(imported(), QStringList({"First.m4a", "Last.m4a"}));
    EXPECT_EQ(actions, QList<int>{2});
}

// onHUDTitle fires when the overlay turns to the next song's title. Pressing cancel as "Song 3"
// starts still lets Song 3 complete, so the cancel takes effect between songs. Batch mode is off
// afterwards.
TEST_F(MusicImportTest, CancellingDuringTheThirdOfFiveLeavesThree)
{
    USE_TARGET();
    QList<MediaItem> five;
    for (int i = 1; i <= 5; ++i)
        five << song(QStringLiteral("s%1.m4a").arg(i), QStringLiteral("Song %1").arg(i));
    coordinator.onHUDTitle = [&](const QString &detail) {
        if (detail == "Song 3" && coordinator.cancelBlock)
            coordinator.cancelBlock();
    };
    runImport(five);
    EXPECT_EQ(imported(), QStringList({"Song 1.m4a", "Song 2.m4a", "Song 3.m4a"}));
    EXPECT_EQ(actions, QList<int>{2});
    EXPECT_FALSE(coordinator.batchActive);
}

// A file that is not audio fails its export. This gives one message whose title part, before "|",
// is not empty, and the next song still imports.
TEST_F(MusicImportTest, AFailedExportIsReportedAndLeavesNoTemporaryFile)
{
    USE_TARGET();
    MediaItem broken;
    broken.assetURL = QUrl::fromLocalFile(makeFile("junk.m4a", "not audio"));
    broken.title = "Broken";
    runImport({broken, song("ok.m4a", "Fine")});
    ASSERT_EQ(coordinator.messages.size(), 1);
    EXPECT_FALSE(coordinator.messages[0].startsWith("|"));
    EXPECT_EQ(imported(), QStringList{"Fine.m4a"});
    EXPECT_TRUE(QDir(platform::AppHome::temporaryDirectory()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Songs are found recursively by their tags and sorted by title ignoring case ("apple", "Lost
// Song", "Zebra"). The text file is skipped and the linked folder is not walked. A playlist entry
// with no file yields an asset-less item titled from its EXTINF line. An entry already in the
// library, and the stream URL, add nothing.
TEST_F(MusicImportTest, TheLibraryListsTaggedSongsAndMissingPlayListEntries)
{
    song("Rock/one.mp3", "Zebra");
    song("Rock/Live/two.m4a", "apple");
    makeFile(music + "/notes.txt", "not a song");
    const QString outside = makeFile("outside/three.m4a");
    QFile::link(QFileInfo(outside).absolutePath(), music + "/link"); // never followed
    QFile list(music + "/mix.m3u");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\n#EXTINF:123,Lost Song\nGone/lost.mp3\nRock/one.mp3\nhttp://radio.example/stream\n");
    list.close();

    platform::Error error;
    const QList<MediaItem> songs = MediaLibrary::songs(&error);
    ASSERT_FALSE(error) << error.description.toStdString();
    QStringList titles;
    for (const MediaItem &s : songs)
        titles << s.title + (s.hasAsset() ? "" : " (missing)");
    EXPECT_EQ(titles, QStringList({"apple", "Lost Song (missing)", "Zebra"}));
    EXPECT_EQ(songs[0].artist, "Artist");
    // songs[2] is "Zebra", made 0.3 s long by song()'s default length.
    EXPECT_NEAR(songs[2].duration, 0.3, 0.1);

    // The picker filters them by search text and hands over the checked ones.
    SongPickerViewController picker;
    picker.setSongs(songs);
    // The search ignores case: "LOST" matches only "Lost Song", which is at index 1 of the sorted
    // list.
    picker.setSearchText("LOST");
    EXPECT_EQ(picker.visibleSongs(), QList<int>{1});
    picker.setSearchText("");
    EXPECT_EQ(picker.visibleSongs().size(), 3);
}
