// Opening files from the browsers inside the running shell: the viewer a type
// asks for, the preview, a picture that cannot be read, a search result's
// folder, a cloud document in conflict.
#include "ShellFixture.h"
#include "support/MediaFixtures.h"

#include "browser/BVTableViewController.h"
#include "browser/BViCloudTableViewController.h"
#include "components/musicplayer/MusicPlayerViewController.h"
#include "components/pdfviewer/PdfReaderViewController.h"
#include "components/preview/PreviewController.h"
#include "components/videoplayer/VideoPlayerViewController.h"
#include "icloud/ConflictViewController.h"
#include "icloud/RBiCloud.h"
#include "viewers/ImageDocumentViewController.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/FileManager.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPainter>

// Opens fixture files through the local browser's root screen and checks which screen the tab
// presents, whether the opening overlay clears, and how a deep search result is revealed without
// being opened. SetUp launches the shell and selects the first tab, so that localNav and localRoot
// reach the local browser's navigation stack. The write helper places fixtures under the documents
// folder and creates their parent folders first. Each case calls editFile, waits up to five
// seconds for a presented screen, and compares its class name. dismissPresented then clears that
// screen, so the next case starts with nothing presented.
class OpeningTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        launch();
        // The helpers read the tab's first controller, so the first tab must be selected before
        // any test runs; processEvents lets the selection settle.
        tab->setSelectedIndex(0);
        QCoreApplication::processEvents();
    }
    platform::NavigationController *localNav() const
    {
        // Casts the first tab's controller to a navigation controller; qobject_cast yields null if
        // it is of another kind.
        return qobject_cast<platform::NavigationController *>(tab->viewControllers().value(0));
    }
    BVTableViewController *localRoot() const
    {
        // The bottom of the stack is the local browser's root; the browsers pushed for folders sit
        // above it, as the search-result test counts.
        return qobject_cast<BVTableViewController *>(localNav()->viewControllers().first());
    }
    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = documents() + QLatin1Char('/') + relative;
        // Creating the parent folders first lets nested names such as "A/B/C/deep.txt" be written
        // in one call.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // EXPECT rather than ASSERT: a failed open is recorded, and the path is still returned to
        // the caller.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray pdfBytes()
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Hello"));
        // Ending the painter completes the one-page PDF into the buffer before the bytes are
        // returned.
        painter.end();
        return bytes;
    }
    platform::ViewController *presented() const { return tab->presentedViewController(); }
    void dismissPresented()
    {
        // Dismisses only when something is presented; processEvents lets the dismissal finish
        // before the next case checks presented() again.
        if (presented())
            tab->dismiss(false);
        QCoreApplication::processEvents();
    }
};

TEST_F(OpeningTest, EachTypeOpensInItsViewer)
{
    struct Case {
        const char *file;
        QByteArray bytes;
        // The AdvPDFReader preference value set before opening this case.
        bool advPDFReader;
        const char *screen; // class of the presented screen
        // What editFile is expected to return for this case.
        bool answer;
    };
    // An 8×8 red picture, encoded to PNG in memory.
    const QByteArray png = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray b;
        QBuffer buffer(&b);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return b;
    }();
    // The same PDF goes to its reader only with AdvPDFReader on, and to the preview with it off.
    // The archive and the property list go to the preview. editFile answers true only for the two
    // dedicated viewers and false for each preview case.
    const Case cases[] = {
        {"paper.pdf", pdfBytes(), true, "PdfReaderViewController", true},
        {"paper.pdf", pdfBytes(), false, "PreviewController", false},
        {"red.png", png, true, "ImageDocumentViewController", true},
        {"bundle.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), true, "PreviewController", false},
        {"settings.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>", true,
         "PreviewController", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The preference is set before the file is opened, because the chosen screen depends on
        // it.
        setBool(Pref::AdvPDFReader, c.advPDFReader);
        const QString path = write(c.file, c.bytes);
        EXPECT_EQ(localRoot()->editFile(QUrl::fromLocalFile(path), -1, true), c.answer);
        ASSERT_TRUE(waitUntil([&] { return presented() != nullptr; }, 5000));
        EXPECT_STREQ(presented()->metaObject()->className(), c.screen);
        EXPECT_TRUE(waitUntil([&] { return !bv->hudShown(); }, 5000)) << "the opening overlay goes";
        dismissPresented();
    }
    // Puts AdvPDFReader back to true, whatever the last case left it at.
    setBool(Pref::AdvPDFReader, true);
}

TEST_F(OpeningTest, MediaAndTextsOpenInTheirPlayersAndEditor)
{
    // The upper-case extension is still expected to reach the video player.
    const QString clip = documents() + QStringLiteral("/clip.MP4");
    const QString song = documents() + QStringLiteral("/song.mp3");
    ASSERT_TRUE(makeColourVideo(clip, {{"red", 1}}));
    ASSERT_TRUE(makeTone(song, 1.0, "Song"));
    const QString text = write("notes.txt", "some notes");
    // With IosVideoPlayer off, the clip is expected in VideoPlayerViewController.
    setBool(Pref::IosVideoPlayer, false);
    const struct {
        QString path;
        const char *screen;
    } cases[] = {
        {clip, "VideoPlayerViewController"},
        {song, "MusicPlayerViewController"},
        {text, "platform::NavigationController"}, // the text editor in its navigation screen
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // editFile must answer true for video, music and text alike.
        EXPECT_TRUE(localRoot()->editFile(QUrl::fromLocalFile(c.path), -1, true));
        ASSERT_TRUE(waitUntil([&] { return presented() != nullptr; }, 5000));
        EXPECT_STREQ(presented()->metaObject()->className(), c.screen);
        EXPECT_TRUE(waitUntil([&] { return !bv->hudShown(); }, 5000));
        dismissPresented();
    }
}

TEST_F(OpeningTest, SoundInAVideoContainerPlaysInTheMusicPlayerWithItsTags)
{
    // Routes audio output to "none" before anything plays.
    qputenv("BREVANE_AUDIO_OUTPUT", "none");
    setBool(Pref::IosVideoPlayer, false);
    // ffmpeg lavfi inputs: a one-second 330 Hz sine tone, and a one-second 32×24 test picture at
    // 10 frames a second.
    const QStringList tone{"-f", "lavfi", "-i", "sine=frequency=330:duration=1"};
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=s=32x24:r=10:d=1"};
    // The title tag holds a non-ASCII character, so the shown title tests that the tag is read
    // intact.
    const QStringList cafe{"-metadata", QStringLiteral("title=Vieux caf\u00e9")};
    // Sound-only files go to the music player whatever the container; a picture stream sends a
    // file to the video player. The title comes from the tag when one is present, and otherwise
    // from the file name without its extension, so "sound.mkv" shows "sound".
    const struct {
        const char *name;
        QStringList arguments; // inputs, codecs and tags for ffmpeg
        const char *screen;
        QString title; // as the player shows it
    } cases[] = {
        {"vorbis.ogg", tone + QStringList{"-c:a", "libvorbis"} + cafe, "MusicPlayerViewController",
         QStringLiteral("Vieux caf\u00e9")},
        {"sound.mp4", tone + QStringList{"-c:a", "aac"} + cafe, "MusicPlayerViewController",
         QStringLiteral("Vieux caf\u00e9")},
        {"sound.mkv", tone + QStringList{"-c:a", "libvorbis"}, "MusicPlayerViewController", QStringLiteral("sound")},
        {"opus.webm", tone + QStringList{"-c:a", "libopus"} + cafe, "MusicPlayerViewController",
         QStringLiteral("Vieux caf\u00e9")},
        {"theora.ogg", picture + tone + QStringList{"-c:v", "libtheora", "-c:a", "libvorbis"} + cafe,
         "VideoPlayerViewController", QStringLiteral("Vieux caf\u00e9")},
        {"untitled.mkv", picture + QStringList{"-c:v", "mpeg4"}, "VideoPlayerViewController",
         QStringLiteral("untitled")},
        {"junk.mp4", {}, "VideoPlayerViewController", QStringLiteral("junk")}, // which says it cannot play it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = documents() + QLatin1Char('/') + QString::fromLatin1(c.name);
        // No arguments means no real media: 2048 bytes of 'j' are written under a media name
        // instead.
        if (c.arguments.isEmpty()) {
            write(QString::fromLatin1(c.name), QByteArray(2048, 'j'));
        } else {
            QString log;
            // -shortest ends the output with the shortest input, and the last argument is the
            // output path; the ffmpeg log is printed on failure.
            ASSERT_TRUE(runFfmpeg(c.arguments + QStringList{"-shortest", path}, &log)) << log.toStdString();
        }
        EXPECT_TRUE(localRoot()->editFile(QUrl::fromLocalFile(path), -1, true));
        ASSERT_TRUE(waitUntil([&] { return presented() != nullptr; }, 5000));
        EXPECT_STREQ(presented()->metaObject()->className(), c.screen);
        if (auto *music = qobject_cast<MusicPlayerViewController *>(presented())) {
            EXPECT_EQ(music->titleLabel()->text(), c.title);
            // Stopping the player keeps it from playing on into the next case.
            music->stop();
        } else if (auto *video = qobject_cast<VideoPlayerViewController *>(presented())) {
            EXPECT_EQ(video->titleLabel()->text(), c.title);
            EXPECT_EQ(video->title(), c.title);
        }
        dismissPresented();
    }
}

TEST_F(OpeningTest, APictureThatCannotBeReadOpensNothing)
{
    const QString path = write("broken.jpg", "this is not a picture");
    // Read on a worker: the overlay stays until the message says why.
    EXPECT_TRUE(localRoot()->editFile(QUrl::fromLocalFile(path), -1, true));
    // The overlay must go first, then one screen appears, and it must not be the image viewer.
    EXPECT_TRUE(waitUntil([&] { return !bv->hudShown(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return presented() != nullptr; }, 5000)) << "the one message that says why";
    EXPECT_FALSE(qobject_cast<ImageDocumentViewController *>(presented()));
    dismissPresented();
}

TEST_F(OpeningTest, ASearchResultThreeFoldersDeepPushesABrowserPerFolderAndSelectsIt)
{
    const QString path = write("A/B/C/deep.txt", "deep");
    // An entry built by hand, as a search result would supply it, with only a URL and a display
    // name.
    FileInfoPtr entry = FileInfo::create();
    entry->URL = QUrl::fromLocalFile(path);
    entry->displayName = "deep.txt";
    localRoot()->advanceToFolder(entry, false);
    const QList<platform::ViewController *> stack = localNav()->viewControllers();
    // Four screens: the root plus one browser each for A, A/B and A/B/C.
    ASSERT_EQ(stack.size(), 4);
    QStringList folders;
    // mid(1) skips the root; each browser's folder is made relative to documents for the
    // comparison.
    for (platform::ViewController *screen : stack.mid(1))
        folders << QDir(documents()).relativeFilePath(qobject_cast<BVTableViewController *>(screen)->path().toLocalFile());
    EXPECT_EQ(folders, QStringList({"A", "A/B", "A/B/C"}));
    auto *last = qobject_cast<BVTableViewController *>(stack.last());
    // The selection can arrive after the folder loads, so the test polls. It needs exactly one
    // selected row, a file entry at that row (value() gives null when out of range), and that
    // entry's path equal to the file.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<platform::IndexPath> selected = last->currentView()->selectedIndexPaths();
            return selected.size() == 1 && last->getFileList().value(selected.first().row) &&
                   last->getFileList().value(selected.first().row)->path() == path;
        },
        5000))
        << "the file is selected in the last browser";
    // Nothing may be presented: the file is revealed in its folder, not opened.
    EXPECT_FALSE(presented()) << "shown, not opened";
}
