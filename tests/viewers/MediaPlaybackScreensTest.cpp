// Opening audio and video: play lists, the video player's buffering
// parameters, the shared music player's back action and its return.
#include "UiTestSupport.h"

#include "components/musicplayer/MusicPlayerViewController.h"
#include "components/videoplayer/VideoPlayerViewController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioPlayer.h"
#include "support/MediaFixtures.h"
#include "viewers/LocalMusicPlayerProvider.h"
#include "viewers/MediaPlayback.h"
#include "vocabulary/PreferenceKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QToolButton>

using platform::Device;

// Fixture for the media screens: each test gets a shown root screen to present onto. TearDown
// dismisses whatever is left, stops the shared music player and resets the device idiom, because
// the player and the idiom outlive a single test and would otherwise carry music or a Pad idiom
// into the next one.
class MediaPlaybackScreensTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // With this set, the video screen reports that there is no sound output device, which the
        // clip test below checks.
        qputenv("BREVANE_AUDIO_OUTPUT", "none");
        showRoot(&root);
    }
    void TearDown() override
    {
        if (root.presentedViewController())
            root.dismiss(false);
        MusicPlayerViewController::shared()->stop();
        Device::setIdiom(Device::Idiom::Unspecified);
        ScreenTest::TearDown();
    }
    // File URL for a path under the test documents folder, the form the play list functions
    // compare.
    QUrl url(const QString &relative) { return QUrl::fromLocalFile(docPath(relative)); }
    RecordingScreen root;
};

TEST_F(MediaPlaybackScreensTest, PlayListsFollowTheFolderAndThePreference)
{
    // The listing mixes songs with a text file, a subfolder and two MP4 files, so each case also
    // checks what the play list leaves out.
    const QList<QUrl> listing = {url("Music/a.mp3"), url("Music/notes.txt"), url("Music/b.m4a"), url("Music/sound.mp4"),
                                 url("Music/sub"),   url("Music/c.wav"),     url("Music/clip.mp4")};
    const QString folder = docPath("Music");
    const struct {
        const char *name;
        QUrl tapped;
        QString browserFolder;
        bool playAll;
        QList<QUrl> expected;
        // Index of the tapped file within the expected list.
        int selected;
    } cases[] = {
        {"play all from the tapped file", url("Music/b.m4a"), folder, true,
         {url("Music/a.mp3"), url("Music/b.m4a"), url("Music/c.wav")}, 1},
        {"play all off: one song", url("Music/b.m4a"), folder, false, {url("Music/b.m4a")}, 0},
        {"a file outside the browser's folder plays alone", url("Other/z.mp3"), folder, true, {url("Other/z.mp3")}, 0},
        {"same folder written differently", url("Music/c.wav"), folder + "/.", true,
         {url("Music/a.mp3"), url("Music/b.m4a"), url("Music/c.wav")}, 2},
        // An MP4 file is a video by its type; one found to hold sound only
        // plays among the songs, in its place (other videos stay out).
        {"sound in a video container", url("Music/sound.mp4"), folder, true,
         {url("Music/a.mp3"), url("Music/b.m4a"), url("Music/sound.mp4"), url("Music/c.wav")}, 2},
    };
    for (const auto &c : cases) {
        // Starts at -1 so a call that never writes the index fails the check.
        int selected = -1;
        EXPECT_EQ(MediaPlayback::audioPlaylist(listing, c.tapped, c.browserFolder, c.playAll, &selected), c.expected)
            << c.name;
        EXPECT_EQ(selected, c.selected) << c.name;
    }
}

TEST_F(MediaPlaybackScreensTest, VideoBufferingFollowsTheExactExtension)
{
    // Only the lowercase ".wmv" extension raises the minimum buffer from 1.0 to 5.0 seconds;
    // "WMV", "Wmv" and a bare name "wmv" do not. Deinterlacing follows the idiom: on for Pad, off
    // for Phone and Unspecified. The maximum is 2.0 in every case.
    const struct {
        const char *path;
        Device::Idiom idiom;
        double minimum;
        bool deinterlace;
    } cases[] = {
        {"/m/clip.wmv", Device::Idiom::Pad, 5.0, true},
        {"/m/clip.WMV", Device::Idiom::Pad, 1.0, true},
        {"/m/clip.Wmv", Device::Idiom::Pad, 1.0, true},
        {"/m/clip.mp4", Device::Idiom::Phone, 1.0, false},
        {"/m/wmv", Device::Idiom::Pad, 1.0, true},
        {"/m/clip.wmv", Device::Idiom::Unspecified, 5.0, false},
    };
    for (const auto &c : cases) {
        // The idiom is process-wide; TearDown puts it back to Unspecified.
        Device::setIdiom(c.idiom);
        const auto p = MediaPlayback::videoParameters(c.path);
        EXPECT_DOUBLE_EQ(p.minBufferedDuration, c.minimum) << c.path;
        EXPECT_DOUBLE_EQ(p.maxBufferedDuration, 2.0) << c.path;
        EXPECT_EQ(p.deinterlace, c.deinterlace) << c.path;
    }
}

TEST_F(MediaPlaybackScreensTest, VideoScreenPlaysAClipToItsEnd)
{
    const QString clip = docPath("clip.wmv");
    QDir().mkpath(documents());
    QString log;
    // Makes a three-second 64x48 WMV clip with a 300 Hz tone; the ffmpeg log is printed if the
    // encode fails.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=3", "-f", "lavfi", "-i",
                           "sine=frequency=300:duration=3", "-c:v", "wmv2", "-c:a", "wmav2", "-shortest", clip},
                          &log))
        << log.toStdString();
    // Pad idiom with a lowercase ".wmv" path should give the 5.0 second minimum checked below.
    Device::setIdiom(Device::Idiom::Pad);
    VideoPlayerViewController *screen = MediaPlayback::presentVideoPlayer(clip, &root);
    ASSERT_TRUE(screen);
    EXPECT_EQ(root.presentedViewController(), screen);
    EXPECT_DOUBLE_EQ(screen->parameters().minBufferedDuration, 5.0);
    ASSERT_TRUE(screen->player());
    EXPECT_TRUE(screen->statusText().contains("No sound output device"));
    bool ended = false;
    // `ended` becomes true only when the player finishes with success, so a failed playback times
    // out the wait.
    QObject::connect(screen->player(), &platform::VideoPlayer::finished, [&](bool ok) { ended = ok; });
    ASSERT_TRUE(waitUntil([&] { return ended; }, 15000));
    // A shown frame proves the video was decoded, not merely that playback ended.
    EXPECT_GT(screen->player()->framesShown(), 0);

    // A file that is no video says so instead of playing.
    root.dismiss(false);
    // A file holding only "junk" still gets a screen, which reports the open error in its status
    // text instead of playing.
    VideoPlayerViewController *broken = MediaPlayback::presentVideoPlayer(makeFile("bad.mp4", "junk"), &root);
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->openError());
    EXPECT_TRUE(broken->statusText().startsWith("This file cannot be played."));
}

TEST_F(MediaPlaybackScreensTest, BackStopsTheMusicUnlessContinuePlayAndTheSettingsBringItBack)
{
    QDir().mkpath(docPath("Music"));
    for (const char *name : {"one.m4a", "two.m4a"})
        ASSERT_TRUE(makeTone(docPath(QStringLiteral("Music/%1").arg(name)), 30, QString::fromLatin1(name)));
    const QList<QUrl> list = {url("Music/one.m4a"), url("Music/two.m4a")};
    // Runs the same steps with the continue-play preference off, then on.
    for (bool continuePlay : {false, true}) {
        SCOPED_TRACE(continuePlay ? "continuePlay on" : "continuePlay off");
        platform::UserDefaults::standard().setBool(Pref::ContinuePlay, continuePlay);
        // Starting at index 1, the last of two tracks, hides Next, shows Previous and labels the
        // track "Track 2 of 2".
        MusicPlayerViewController *player = MediaPlayback::presentMusicPlayer(list, 1, docPath("Music"), &root);
        ASSERT_TRUE(player);
        EXPECT_EQ(root.presentedViewController(), player);
        EXPECT_EQ(player->currentTrack(), 1);
        EXPECT_EQ(player->trackLabelText(), "Track 2 of 2");
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(player->nextButton()->isHidden());
        EXPECT_FALSE(player->previousButton()->isHidden());
        ASSERT_TRUE(MediaPlayback::provider());
        EXPECT_EQ(MediaPlayback::provider()->soundFilesPath(), docPath("Music"));
        EXPECT_TRUE(MediaPlayback::provider()->audioPlayer()->isPlaying());

        // Going back always dismisses the player; only with continue-play does the music keep
        // running, and only then does showMusicPlayer present the same player again and return
        // true.
        player->goBack();
        EXPECT_EQ(root.presentedViewController(), nullptr);
        EXPECT_EQ(player->isPlaying(), continuePlay);
        EXPECT_EQ(MediaPlayback::provider()->audioPlayer()->isPlaying(), continuePlay);
        EXPECT_EQ(MediaPlayback::showMusicPlayer(&root), continuePlay);
        EXPECT_EQ(root.presentedViewController() == player, continuePlay);
        // Clears the root so the next pass presents onto an empty screen.
        if (root.presentedViewController())
            root.dismiss(false);
    }
}
