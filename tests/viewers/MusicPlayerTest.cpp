// The music player fed from local files: what follows the end of a track, the
// selected-length label, trimming a track in place or into a new file.
#include "RecordingCoordinator.h"
#include "UiTestSupport.h"

#include "components/musicplayer/MusicPlayerViewController.h"
#include "components/musicplayer/TrimRangeSlider.h"
#include "platform/foundation/AppHome.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "support/MediaFixtures.h"
#include "viewers/LocalMusicPlayerProvider.h"
#include "vocabulary/BVCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

#include "support/PermissionsBind.h"

using platform::AlertController;
using platform::AudioPlayer;

namespace {


} // namespace

// Audio output is forced to "none", so playback runs on AudioPlayer's silent clock. The player is
// parented to `keeper` and outlives every dismissal, while each open() replaces the provider with
// a fresh one.
class MusicPlayerTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        qputenv("BREVANE_AUDIO_OUTPUT", "none");
        BVCoordinator::setProvider([this] { return &coordinator; });
        coordinator.screen = &root;
        showRoot(&root);
        // Kept alive across dismissals, as the shared player is.
        player = new MusicPlayerViewController(&keeper);
    }
    void TearDown() override
    {
        // The player is dismissed before the provider is destroyed. The silent clock's rate is
        // reset because one test speeds it up to 8.
        if (root.presentedViewController())
            root.dismiss(false);
        provider.reset();
        AudioPlayer::setSilentClockRate(1.0);
        ScreenTest::TearDown();
    }
    QString tone(const QString &name, double seconds)
    {
        // The tone goes into the documents folder; its base name ("a" for "a.m4a") becomes the
        // title tag.
        const QString path = docPath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString log;
        EXPECT_TRUE(makeTone(path, seconds, QFileInfo(name).baseName(), "Artist", "Album", false, {}, &log))
            << log.toStdString();
        return path;
    }
    // Opens the player on `paths` at `selected`, as the browsers do.
    void open(const QStringList &paths, int selected)
    {
        std::vector<AudioFileItem> items;
        for (const QString &p : paths)
            items.emplace_back(QUrl::fromLocalFile(p));
        // The provider takes ownership of the items, uses documents() as its folder, and starts
        // with `selected` as its selectedIndex.
        provider = std::make_unique<LocalMusicPlayerProvider>(std::move(items), documents(), selected);
        // The provider is both data source and delegate, and it is given the controller back so it
        // can drive it. All three links are set before the player is presented.
        player->setDataSource(provider.get());
        player->setDelegate(provider.get());
        provider->setController(player);
        ASSERT_TRUE(root.present(player, false));
        player->setCurrentTrack(selected);
        player->reloadData();
    }

    RecordingCoordinator coordinator;
    QObject keeper;
    RecordingScreen root;
    MusicPlayerViewController *player = nullptr;
    std::unique_ptr<LocalMusicPlayerProvider> provider;
};

// The repeat values follow the case names: 0 is the default mode, 1 is repeat none, 2 is repeat
// one and 3 is repeat all. For example, repeat all at index 1 of two tracks wraps to 0. Shuffle
// with one track can only pick that same track.
TEST_F(MusicPlayerTest, EndOfTrackFollowsShuffleAndRepeat)
{
    const QString a = tone("a.m4a", 1), b = tone("b.m4a", 1);
    const struct {
        const char *name;
        QStringList tracks;
        int selected;
        bool shuffle;
        int repeat;
        int expectedTrack;
        bool playing;
    } cases[] = {
        {"shuffle, one track: played again", {a}, 0, true, 0, 0, true},
        {"shuffle, two tracks: the other one", {a, b}, 0, true, 0, 1, true},
        {"repeat none after the last: stops", {a, b}, 1, false, 1, 1, false},
        {"default mode before the last: next", {a, b}, 0, false, 0, 1, true},
        {"repeat all after the last: wraps", {a, b}, 1, false, 3, 0, true},
        {"repeat one: the same again", {a, b}, 0, false, 2, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.tracks, c.selected);
        player->setShuffle(c.shuffle);
        player->setRepeatMode(c.repeat);
        player->play();
        // This simulates the current track ending. The choice of the next track must agree across
        // the player, the provider's selection and the file that the AudioPlayer has loaded.
        provider->audioPlayerDidFinishPlaying(true);
        EXPECT_EQ(player->currentTrack(), c.expectedTrack);
        EXPECT_EQ(provider->selectedIndex(), c.expectedTrack);
        EXPECT_EQ(player->isPlaying(), c.playing);
        ASSERT_TRUE(provider->audioPlayer());
        EXPECT_EQ(provider->audioPlayer()->isPlaying(), c.playing);
        EXPECT_EQ(QFileInfo(provider->audioPlayer()->path()).fileName(),
                  QFileInfo(c.tracks[c.expectedTrack]).fileName());
        // Each case is stopped and dismissed, so the next open() presents the reused player on a
        // new provider.
        player->stop();
        root.dismiss(false);
    }
}

// At 8× speed, the 1 s tone ends after about 1/8 s. The position first passing 0.6 and then
// dropping below 0.3 shows that the same track restarted, while isPlaying stays true throughout.
TEST_F(MusicPlayerTest, ASingleShuffledTrackReallyPlaysAgainOnTheSilentClock)
{
    AudioPlayer::setSilentClockRate(8.0);
    open({tone("only.m4a", 1)}, 0);
    player->setShuffle(true);
    player->play();
    EXPECT_EQ(player->statusLabel()->text(), "No sound output device: playing silently");
    // It ends (the position returns to 0) and starts again.
    ASSERT_TRUE(waitUntil([&] { return provider->audioPlayer()->currentTime() > 0.6; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return provider->audioPlayer()->currentTime() < 0.3; }, 3000));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(provider->audioPlayer()->isPlaying());
}

// The ringtone limit includes 40.00 s itself and excludes 40.01 s. Below a minute the format is
// m:ss:mmm; from a minute on, the minutes get two digits (61.5 gives "01:01:500"). Minutes never
// roll into hours (3600.125 gives "60:00:125"). 59.9995 shows 999, so milliseconds are not rounded
// up, and negative values get a leading minus.
TEST_F(MusicPlayerTest, RingtoneIsOfferedUpToFortySeconds)
{
    const struct {
        double length;
        QStringList types;
        bool ringtoneLabel;
    } cases[] = {
        {40.00, {"m4a", "m4r"}, true},
        {40.01, {"m4a"}, false},
        {3.5, {"m4a", "m4r"}, true},
        {300, {"m4a"}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LocalMusicPlayerProvider::saveTypes(c.length), c.types) << c.length;
        EXPECT_EQ(LocalMusicPlayerProvider::saveTypeDescriptions(c.length).size(), c.types.size());
        EXPECT_EQ(MusicPlayerViewController::selectedLengthText(c.length).endsWith("(Ringtone)"), c.ringtoneLabel)
            << c.length;
    }
    const struct {
        double seconds;
        const char *text;
    } durations[] = {{0, "0:00:000"}, {7.25, "0:07:250"}, {59.9995, "0:59:999"}, {61.5, "01:01:500"},
                     {3600.125, "60:00:125"}, {-2.5, "-0:02:500"}};
    for (const auto &d : durations)
        EXPECT_EQ(MusicPlayerViewController::formattedDurationMili(d.seconds), d.text) << d.seconds;
}

// Entering trim mode switches repeat-all off and swaps the edit and shuffle buttons for Done.
// Dragging the markers to 5 and 45 selects 40 s, which earns the ringtone label. Moving the lower
// marker also seeks playback to 5 s.
TEST_F(MusicPlayerTest, TrimModeShowsTheSelectedLengthAndHandsTheMarkersOver)
{
    open({tone("song.m4a", 50)}, 0);
    player->setRepeatMode(MusicPlayerViewController::RepeatAll);
    player->enterTrimMode();
    EXPECT_TRUE(player->isEditing());
    EXPECT_NE(player->repeatMode(), MusicPlayerViewController::RepeatAll);
    EXPECT_TRUE(player->editButton()->isHidden());
    EXPECT_TRUE(player->shuffleButton()->isHidden());
    EXPECT_FALSE(player->doneTrimButton()->isHidden());
    EXPECT_EQ(player->trackLabelText(), "Selected Length 0:50:000");
    player->trimSlider()->dragHandle(TrimRangeSlider::Handle::Lower, 5);
    player->trimSlider()->dragHandle(TrimRangeSlider::Handle::Upper, 45);
    EXPECT_EQ(player->trackLabelText(), "Selected Length 0:40:000 (Ringtone)");
    EXPECT_NEAR(provider->audioPlayer()->currentTime(), 5, 0.01); // the lower marker seeks
    // The waveform arrives later, so the wait's result is not asserted; the next line checks the
    // waveform itself.
    waitUntil([&] { return !player->trimSlider()->waveform().empty(); }, 5000);
    EXPECT_FALSE(player->trimSlider()->waveform().empty());

    // doneTrim leaves edit mode and passes the markers to the provider, which presents a
    // three-action alert. Only the titles of actions 1 and 2 are checked.
    player->doneTrim();
    EXPECT_FALSE(player->isEditing());
    EXPECT_FLOAT_EQ(provider->vocalStartMarker(), 5);
    EXPECT_FLOAT_EQ(provider->vocalEndMarker(), 45);
    auto *alert = qobject_cast<AlertController *>(player->presentedViewController());
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->actions().size(), 3);
    EXPECT_EQ(alert->actions()[1]->title(), "Trim Source");
    EXPECT_EQ(alert->actions()[2]->title(), "Save as New Track");

    // A new track: the save screen offers the ringtone for this 40 s cut.
    ASSERT_TRUE(alert->pressAction("Save as New Track"));
    // "Save as New Track" presents a navigation controller holding the save screen. It suggests
    // the source's base name in the documents folder and offers m4r because the cut is 40 s long.
    auto *navigation = qobject_cast<platform::NavigationController *>(player->presentedViewController());
    ASSERT_TRUE(navigation);
    SaveTableViewController *save = SaveTableViewController::saveScreenOf(navigation);
    EXPECT_EQ(save->filetypes(), QStringList({"m4a", "m4r"}));
    EXPECT_EQ(save->fileName(), "song");
    EXPECT_EQ(save->path(), documents());
    bool finished = false, saved = false;
    QObject::connect(provider.get(), &LocalMusicPlayerProvider::exportFinished, [&](bool ok) {
        finished = true;
        saved = ok;
    });
    // saveFileDetails starts the export to the given path, and exportFinished reports its success;
    // the wait allows up to 20 s.
    provider->saveFileDetails(save, docPath("song cut.m4r"));
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20000));
    EXPECT_TRUE(saved);
    const auto probe = probeAudio(docPath("song cut.m4r"));
    EXPECT_EQ(probe.first, "aac");
    // The cut is 45 − 5 = 40 s long.
    EXPECT_NEAR(probe.second, 40.0, 0.05);
    EXPECT_NEAR(probeAudio(docPath("song.m4a")).second, 50.0, 0.1); // the source is untouched
}

// Trimming the source to 1.0–3.5 s keeps 2.5 s. The .mp3 path afterwards holds AAC, and every
// cached length (sound file, provider, slider, AudioPlayer) reports the new 2.5 s, with no error
// shown.
TEST_F(MusicPlayerTest, TrimSourceOfAnMp3LeavesAacUnderItsNameWithTheNewLength)
{
    const QString mp3 = tone("tune.mp3", 6);
    open({mp3}, 0);
    bool finished = false, saved = false;
    QObject::connect(provider.get(), &LocalMusicPlayerProvider::exportFinished, [&](bool ok) {
        finished = true;
        saved = ok;
    });
    // playerDidSaveCut is the delegate call that doneTrim leads to; it raises the alert whose
    // "Trim Source" action replaces the file.
    provider->playerDidSaveCut(player, 1.0, 3.5);
    auto *alert = qobject_cast<AlertController *>(player->presentedViewController());
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->pressAction("Trim Source"));
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20000));
    EXPECT_TRUE(saved);
    const auto probe = probeAudio(mp3);
    EXPECT_EQ(probe.first, "aac");
    EXPECT_NEAR(probe.second, 2.5, 0.05);
    EXPECT_NEAR(provider->soundFiles()[0].duration(), 2.5, 0.05);
    EXPECT_NEAR(provider->lengthForTrack(player, 0), 2.5, 0.05);
    EXPECT_NEAR(player->trimSlider()->length(), 2.5, 0.05);
    EXPECT_NEAR(provider->audioPlayer()->duration(), 2.5, 0.05);
    EXPECT_TRUE(coordinator.messages.isEmpty()) << coordinator.messages.join(";").toStdString();
    // Nothing of the cut stays behind.
    EXPECT_TRUE(QDir(platform::AppHome::temporaryDirectory())
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// The folder holding the mp3 is made read-only and PermissionsBind is held while the worker runs,
// so replacing the file fails. The original bytes stay, and the AAC cut remains in the temporary
// directory under the source's file name, with one error message shown.
TEST_F(MusicPlayerTest, AFailedReplacementKeepsTheSourceAndTheCutAndSaysSo)
{
    const QString mp3 = tone("locked/tune.mp3", 4);
    const QByteArray before = readFile(mp3);
    open({mp3}, 0);
    bool finished = false, saved = true;
    QObject::connect(provider.get(), &LocalMusicPlayerProvider::exportFinished, [&](bool ok) {
        finished = true;
        saved = ok;
    });
    const QString folder = QFileInfo(mp3).absolutePath();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    {
        PermissionsBind bind;
        provider->playerDidSaveCut(player, 0.5, 2.0);
        // saveCut is called directly rather than through the alert's action.
        provider->saveCut(false);
        // The export and the replacement run on a worker thread, which also
        // needs the permission bits to bind: root's override is per thread.
        waitUntil([&] { return finished; }, 20000);
    }
    // Write access is restored before any ASSERT can return early, so the folder never stays
    // read-only.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(mp3), before);
    const QString cut = QDir(platform::AppHome::temporaryDirectory()).filePath("tune.mp3");
    EXPECT_TRUE(QFileInfo::exists(cut));
    EXPECT_EQ(probeAudio(cut).first, "aac");
    ASSERT_EQ(coordinator.messages.size(), 1);
    EXPECT_TRUE(coordinator.messages[0].startsWith("Error|The trimmed audio could not replace the track"));
}

// A replacement path that does not exist leaves the target's bytes as they were. With an existing
// cut, the target takes the cut's bytes and the cut file no longer exists at its old path.
TEST_F(MusicPlayerTest, ReplaceItemIsAllOrNothing)
{
    const QString target = makeFile("t/track.mp3", "old");
    const QString cut = makeFile("c/cut.m4a", "new");
    // A missing replacement leaves the target.
    EXPECT_TRUE(LocalMusicPlayerProvider::replaceItem(target, docPath("c/none.m4a")));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(LocalMusicPlayerProvider::replaceItem(target, cut));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(QFileInfo::exists(cut));
}

// A file that cannot be decoded leaves the provider with no AudioPlayer and with lastError set.
// Calling play shows one error message, and trying to edit the track shows a second one.
TEST_F(MusicPlayerTest, UnplayableTracksAreReported)
{
    const QString junk = makeFile("broken.mp3", "not audio");
    open({junk}, 0);
    EXPECT_FALSE(provider->audioPlayer());
    EXPECT_TRUE(provider->lastError());
    player->play();
    ASSERT_EQ(coordinator.messages.size(), 1);
    EXPECT_TRUE(coordinator.messages[0].startsWith("Error|Cannot play this file.\n"));
    provider->saveCut(false);
    EXPECT_EQ(coordinator.messages.last(), "Error|Cannot edit this track.");
}
