// Voice memos: the recorder over a browser, the "Save Voice Memo As" prompt,
// and a crop that replaces the recording.
#include "RecordingCoordinator.h"
#include "UiTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "support/MediaFixtures.h"
#include "components/musicplayer/TrimRangeSlider.h"
#include "viewers/VoiceMemoRecording.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/Notifications.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QToolButton>

#include <cmath>

namespace {

QByteArray tonePcm(double seconds)
{
    QByteArray pcm(int(seconds * 44100) * 2, '\0');
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < pcm.size() / 2; ++i)
        s[i] = qint16(10000 * std::sin(2 * M_PI * 330 * i / 44100.0));
    return pcm;
}

} // namespace

// Fixture that shows a RecordingScreen as root, routes BVCoordinator lookups to a
// RecordingCoordinator whose fields hold the prompts asked and the answers given, and collects the
// action code of every BatchActionFinished notification posted while a test runs.
class VoiceMemoTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Set before any recorder is made, so the recorder sees no sound input; the first test
        // relies on this, and recordOneSecond hands the recorder its own input source instead.
        qputenv("BREVANE_AUDIO_INPUT", "none");
        // Every BVCoordinator lookup during the test returns this fixture's coordinator, so the
        // save-name prompt gets whatever documentName holds at that moment.
        BVCoordinator::setProvider([this] { return &coordinator; });
        showRoot(&root);
        // Only notifications that BatchActionFinished::read accepts are counted, and the action is
        // stored as its raw integer code so tests can compare plain lists.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, Notify::BatchActionFinished, {}, [this](const platform::Notification &n) {
                if (auto action = BatchActionFinished::read(n))
                    actions << int(action->action);
            });
    }
    void TearDown() override
    {
        // The observer is removed before anything is dismissed, so a notification posted while
        // tearing down cannot append to a fixture that is going away.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        if (root.presentedViewController())
            root.dismiss(false);
        // Cleared so the audio setting does not carry into later tests in the same process.
        qunsetenv("BREVANE_AUDIO_INPUT");
        ScreenTest::TearDown();
    }
    // Records one second through the recorder screen and presses Done.
    QString recordOneSecond(VoiceMemoRecording *memo)
    {
        AudioRecorderViewController *recorder = memo->recorder();
        // The buffer is filled before it is opened so reads start at the first sample; it is a
        // fixture member, so it outlives this function while the recorder reads from it.
        input.setData(tonePcm(1.0));
        input.open(QIODevice::ReadOnly);
        // Sample rate and channel count match what tonePcm writes: 44100 Hz, one channel.
        recorder->setInputSource(&input, 44100, 1);
        recorder->toggleRecord();
        // Polls for up to 3 seconds for the recorder's clock to reach one second; the buffer holds
        // exactly one second of samples, so this waits for about all of it.
        EXPECT_TRUE(waitUntil([&] { return recorder->recorder()->currentTime() >= 1.0; }, 3000));
        recorder->stopRecording();
        EXPECT_TRUE(recorder->hasRecording()) << recorder->statusText().toStdString();
        // Callers later check that this file is gone after a save or a cancel, or shortened after
        // a crop.
        return recorder->recordingPath();
    }

    RecordingCoordinator coordinator;
    RecordingScreen root;
    QBuffer input;
    QList<int> actions;
};

// With no input device the record button is disabled, and calling toggleRecord directly is ignored
// too; cancelling dismisses the recorder without asking the coordinator anything.
TEST_F(VoiceMemoTest, WithoutAnInputDeviceTheRecorderSaysSoAndRecordsNothing)
{
    StandInBrowser browser(&root, documents());
    VoiceMemoRecording *memo = VoiceMemoRecording::recordAction(&browser);
    ASSERT_TRUE(memo);
    AudioRecorderViewController *recorder = memo->recorder();
    EXPECT_EQ(root.presentedViewController(), recorder);
    // Touching view() loads the screen, so the status text and button state are set before they
    // are checked.
    recorder->view();
    EXPECT_EQ(recorder->statusText(), "No sound input device: nothing can be recorded.");
    EXPECT_FALSE(recorder->recordButton()->isEnabled());
    recorder->toggleRecord();
    EXPECT_FALSE(recorder->recorder()->isRecording());
    EXPECT_FALSE(recorder->hasRecording());
    recorder->cancel();
    EXPECT_EQ(root.presentedViewController(), nullptr);
    EXPECT_TRUE(coordinator.questions.isEmpty());
}

TEST_F(VoiceMemoTest, AFinishedRecordingIsNamedAndMovedIntoTheFolder)
{
    StandInBrowser browser(&root, documents());
    // The documents folder must exist, because it is the move destination.
    QDir().mkpath(documents());
    VoiceMemoRecording *memo = VoiceMemoRecording::recordAction(&browser);
    ASSERT_TRUE(memo);
    // "unset" marks that finished has not fired yet, since an empty path is a legal result that
    // means the save was cancelled.
    QString saved = "unset";
    QObject::connect(memo, &VoiceMemoRecording::finished, [&](const QString &p) { saved = p; });
    const QString recording = recordOneSecond(memo);
    // The coordinator's answer to the Save Voice Memo As prompt; it is set after recording and
    // before done, because done is what raises the prompt.
    coordinator.documentName = QUrl::fromLocalFile(docPath("Lecture.m4a"));
    memo->recorder()->done();
    ASSERT_TRUE(waitUntil([&] { return saved != "unset"; }, 3000));
    EXPECT_EQ(coordinator.questions, QStringList{"Save Voice Memo As"});
    EXPECT_EQ(coordinator.suggested.toLocalFile(), docPath("Voice Memo.m4a"));
    EXPECT_EQ(saved, docPath("Lecture.m4a"));
    // The temporary recording no longer exists, so the file was moved into the folder rather than
    // copied.
    EXPECT_FALSE(QFileInfo::exists(recording));
    EXPECT_NEAR(probeAudio(docPath("Lecture.m4a")).second, 1.0, 0.05);
    EXPECT_EQ(coordinator.scrolledTo, QStringList{docPath("Lecture.m4a")});
    // Exactly one BatchActionFinished notification was posted, with action code 7.
    EXPECT_EQ(actions, QList<int>{7});
    EXPECT_EQ(root.presentedViewController(), nullptr);
}

TEST_F(VoiceMemoTest, CancellingTheNameKeepsNothing)
{
    StandInBrowser browser(&root, documents());
    VoiceMemoRecording *memo = VoiceMemoRecording::recordAction(&browser);
    QString saved = "unset";
    QObject::connect(memo, &VoiceMemoRecording::finished, [&](const QString &p) { saved = p; });
    const QString recording = recordOneSecond(memo);
    // An empty URL is the coordinator's answer for a cancelled prompt; finished then carries an
    // empty path and the recording is discarded.
    coordinator.documentName = QUrl();
    memo->recorder()->done();
    ASSERT_TRUE(waitUntil([&] { return saved != "unset"; }, 3000));
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recording));
    EXPECT_TRUE(actions.isEmpty());
    // Nothing reached the documents folder either.
    EXPECT_TRUE(QDir(documents()).entryList(QDir::Files).isEmpty());
}

TEST_F(VoiceMemoTest, ACropReplacesTheRecording)
{
    StandInBrowser browser(&root, documents());
    VoiceMemoRecording *memo = VoiceMemoRecording::recordAction(&browser);
    const QString recording = recordOneSecond(memo);
    memo->recorder()->crop();
    AudioCropperViewController *cropper = memo->recorder()->cropper();
    ASSERT_TRUE(cropper);
    // Keeps the span from 0.25 to 0.75; with one second recorded, the check below expects 0.5 s,
    // within 0.05.
    cropper->slider()->dragHandle(TrimRangeSlider::Handle::Lower, 0.25);
    cropper->slider()->dragHandle(TrimRangeSlider::Handle::Upper, 0.75);
    bool ended = false;
    // Connected before done so an export that ends at once is not missed; the bool result is
    // ignored, and success is judged by the length of the file.
    QObject::connect(cropper, &AudioCropperViewController::exportEnded, [&](bool) { ended = true; });
    cropper->done();
    // The export may take longer than the recording itself, so the limit is 10 seconds.
    ASSERT_TRUE(waitUntil([&] { return ended; }, 10000));
    // The crop is written back to the recording's own path, which is why the original path now
    // measures half a second.
    EXPECT_NEAR(probeAudio(recording).second, 0.5, 0.05);
    // Finishing the crop dismisses the cropper from the recorder.
    EXPECT_EQ(memo->recorder()->presentedViewController(), nullptr);
    // The cropped file was moved, not copied.
    EXPECT_EQ(QDir(platform::AppHome::temporaryDirectory()).entryList(QDir::Files), QStringList{QFileInfo(recording).fileName()});
}
