// Quit signals end a program the way quitting does, and end it even when its
// main thread never comes back to the event loop.
#include "TestHome.h"

#include <QProcess>

#include <csignal>

class QuitSignalsTest : public TestHome {};

// Runs the helper program once per case, sends it a signal after it reports ready, and checks how
// it ended.
TEST_F(QuitSignalsTest, ASignalQuitsTheLoopAndAStuckMainThreadStillEnds)
{
    struct Case {
        const char *name;
        const char *mode;
        int signal;
        // Zero when the event loop ran its quit; 128 plus the signal number when the main thread
        // was stuck and the process ended anyway.
        int exitCode;
        bool quitNormally; // the event loop ran its quit
    };
    const Case cases[] = {
        {"SIGTERM, loop turning", "loop", SIGTERM, 0, true},
        {"SIGINT, loop turning", "loop", SIGINT, 0, true},
        {"SIGHUP, loop turning", "loop", SIGHUP, 0, true},
        {"SIGTERM, main thread stuck", "stuck", SIGTERM, 128 + SIGTERM, false},
        {"SIGHUP, main thread stuck", "stuck", SIGHUP, 128 + SIGHUP, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess child;
        child.start(QStringLiteral(QUIT_SIGNALS_CHILD), {QString::fromLatin1(c.mode)});
        ASSERT_TRUE(child.waitForStarted());
        // Waiting for the ready line means the signal arrives only after the handling is
        // installed; the wait allows up to 10 s.
        ASSERT_TRUE(waitUntil([&] { return child.canReadLine(); }, 10000));
        EXPECT_EQ(child.readLine().trimmed(), QByteArray("ready"));
        ASSERT_EQ(::kill(pid_t(child.processId()), c.signal), 0);
        const bool ended = waitUntil([&] { return child.state() == QProcess::NotRunning; }, 10000);
        EXPECT_TRUE(ended);
        // A child that never ended is killed, so the remaining cases still run.
        if (!ended) {
            child.kill();
            child.waitForFinished();
            continue;
        }
        // Even the stuck child exits by itself rather than dying of the signal.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), c.exitCode);
        // The quitting line is printed only by the aboutToQuit handler, so it appears only when
        // the event loop ran its quit.
        EXPECT_EQ(child.readAll().contains("quitting"), c.quitNormally);
    }
}
