// The media layer under the benchmark scripts (bench/trim, bench/playback):
//   media_bench trim SOURCE START END OUTPUT     AAC/m4a cut of a time range
//   media_bench remux SOURCE OUTPUT              pass-through into a QuickTime file
//   media_bench play CLIP SECONDS                plays on the silent clock; prints the frame counts
//   media_bench waveform SOURCE                  prints the seconds the waveform took
#include "platform/foundation/AppHome.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/VideoPlayer.h"
#include "platform/media/Waveform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace platform;

// Runs the export and maps the session's final status to an exit code. Any status other than
// Completed prints the session's error description and gives 1.
static int exportFile(AssetExportSession &session)
{
    session.exportSynchronously();
    if (session.status() != AssetExportSession::Status::Completed) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(session.error().description));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    // Set before the application and any player exist, so that it is already in the environment
    // when play runs without sound output.
    qputenv("BREVANE_AUDIO_OUTPUT", "none");
    QGuiApplication app(argc, argv);
    // Removed when main returns, so each run starts with an empty AppHome root and leaves nothing
    // behind.
    QTemporaryDir home;
    AppHome::setRoot(home.path());
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    // Six arguments: the program name, the command, SOURCE, START, END and OUTPUT.
    if (command == "trim" && args.size() == 6) {
        AssetExportSession session(args[2], AssetExportSession::Preset::AppleM4A);
        session.setOutputPath(args[5]);
        // Start and end are in seconds. Text that is not a number parses as 0.
        session.setTimeRange(args[3].toDouble(), args[4].toDouble());
        return exportFile(session);
    }
    if (command == "remux" && args.size() == 4) {
        AssetExportSession session(args[2], AssetExportSession::Preset::Passthrough);
        session.setOutputFileType(AssetExportSession::FileTypeQuickTimeMovie);
        session.setOutputPath(args[3]);
        return exportFile(session);
    }
    if (command == "waveform" && args.size() == 3) {
        QElapsedTimer timer;
        timer.start();
        Error error;
        // The timer measures only this call. An empty result counts as failure, whatever error
        // holds.
        const auto peaks = Waveform::peaks(args[2], 600, &error);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (peaks.empty()) {
            std::fprintf(stderr, "waveform failed: %s\n", qPrintable(error.description));
            return 1;
        }
        std::printf("waveform %.4f\n", seconds);
        return 0;
    }
    if (command == "play" && args.size() == 4) {
        VideoPlayer player(args[2], {1.0, 2.0, false});
        player.setTargetSize(QSize(1920, 1080));
        if (Error e = player.open()) {
            std::fprintf(stderr, "cannot play: %s\n", qPrintable(e.description));
            return 1;
        }
        QObject::connect(&player, &VideoPlayer::finished, &app, &QCoreApplication::quit);
        // A backstop deadline of SECONDS plus one second, e.g. 10 gives 11000 ms. Whichever of
        // finished or this timer comes first ends exec.
        QTimer::singleShot(int(args[3].toDouble() * 1000) + 1000, &app, &QCoreApplication::quit);
        player.play();
        app.exec();
        // The counters are read after the event loop has stopped, so they describe the whole run.
        std::printf("position %.2f shown %d late %d dropped %d\n", player.position(), player.framesShown(),
                    player.lateFrames(), player.droppedFrames());
        return 0;
    }
    std::fprintf(stderr, "usage: media_bench trim|remux|play|waveform ...\n");
    return 2;
}
