/*
 * Runs the built program, and in one test the cloud tool too, as child processes and checks what a
 * person would see: exit codes, messages, refusals when two runs share one home, file modes under
 * a zero umask, and clean exits on quit signals. The fixture builds child environments with no
 * display, or with the offscreen platform, then either runs a child to its end with `run`, or
 * starts a long-running one with `startAndWait` and ends it with `stop`. A `SingleInstance` probe
 * on the home's socket is how the tests learn a long-running child is up.
 */
#include "TestHome.h"

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>

// The built program started as a person would: without a display, and twice
// on one app home.
class LaunchTest : public TestHome {
protected:
    // What `run` gathers from a finished child; the defaults read as a crash until filled in.
    struct Result {
        bool finished = false;
        int code = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QString out;
        QString err;
    };

    // Clears every variable that names a display or a Qt platform, so the child sees no display; a
    // `display` such as ":65000" sets DISPLAY alone, to a server that cannot be reached.
    static QProcessEnvironment environment(const char *display = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        return env;
    }
    // The offscreen platform stands in for a desktop where a window is wanted.
    static QProcessEnvironment offscreen()
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Runs brevane to its end, keeping this process's event loop turning.
    static Result run(const QStringList &args, const QProcessEnvironment &env, int timeoutMs = 30000)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(BREVANE_BINARY), args);
        Result r;
        // Polls instead of blocking on the child, so this process's event loop keeps turning while
        // it waits.
        r.finished = waitUntil([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
        // A child still running at the timeout is killed and reaped, so it does not outlive the
        // test holding the home.
        if (!r.finished) {
            p.kill();
            p.waitForFinished();
        }
        r.code = p.exitCode();
        r.status = p.exitStatus();
        // Output is read only once the child has ended, so it holds everything it printed.
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    // A headless run on loopback, on a port of this test's own.
    QStringList headless() const
    {
        // The port is 21000 plus the pid modulo 20000, between 21000 and 40999; pid 12345 gives
        // 33345, so test processes with different pids usually get different ports.
        return {QStringLiteral("--home"),
                home(),
                QStringLiteral("--headless"),
                QStringLiteral("--listen"),
                QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),
                QString::number(21000 + QCoreApplication::applicationPid() % 20000)};
    }
    // Starts a long-running brevane and waits until it answers on the home's socket.
    bool startAndWait(QProcess &p, const QStringList &args, const QProcessEnvironment &env)
    {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(BREVANE_BINARY), args);
        // The probe is built before the wait so each poll reuses it.
        const SingleInstance probe(home());
        // Ready means this child is still running and the home answers a ping; an answer alone
        // could come from another run on the same home.
        return p.waitForStarted() &&
            waitUntil([&] { return p.state() == QProcess::Running && probe.pingRunning(100); }, 20000);
    }
    static void stop(QProcess &p)
    {
        // On Unix terminate sends SIGTERM, so every stopped run also checks that a quit signal
        // ends it with status and code 0.
        p.terminate();
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
};

TEST_F(LaunchTest, WithoutADisplayHelpScreenshotAndHeadlessWorkAndAWindowIsRefusedClearly)
{
    const QString shot = home() + QStringLiteral("/shot.png");
    struct Case {
        const char *name;
        const char *display;
        QStringList args;
        int code;
        const char *stream; // "out" or "err"
        const char *says;
    };
    // Help must work with no display and with an unreachable X server, a screenshot must be
    // drawable without a display, and a window must be refused with code 2 and a message naming
    // the cause.
    const Case cases[] = {
        {"help", nullptr, {QStringLiteral("--help")}, 0, "out", "--headless"},
        {"help with an unreachable X server", ":65000", {QStringLiteral("-h")}, 0, "out", "--screenshot"},
        {"screenshot", nullptr, {QStringLiteral("--home"), home(), QStringLiteral("--screenshot"), shot}, 0, "err", ""},
        {"window",
         nullptr,
         {QStringLiteral("--home"), home()},
         2,
         "err",
         "no display (DISPLAY and WAYLAND_DISPLAY are not set); use --headless"},
        {"window on an unreachable X server",
         ":65000",
         {QStringLiteral("--home"), home()},
         2,
         "err",
         "the X server at DISPLAY=:65000 cannot be opened"},
    };
    for (const Case &c : cases) {
        const Result r = run(c.args, environment(c.display));
        ASSERT_TRUE(r.finished) << c.name;
        EXPECT_EQ(r.status, QProcess::NormalExit) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err.toStdString();
        // `stream` picks which captured output must hold the expected text.
        const QString &text = QLatin1String(c.stream) == QLatin1String("out") ? r.out : r.err;
        EXPECT_TRUE(text.contains(QLatin1String(c.says))) << c.name << ": " << text.toStdString();
        // In every case the program reports a missing display itself, before Qt's platform plugin
        // message can appear.
        EXPECT_FALSE(r.err.contains(QLatin1String("platform plugin"))) << c.name;
    }
    // The screenshot case must have written a readable image.
    EXPECT_FALSE(QImage(shot).isNull());

    // Headless serves until told to stop.
    QProcess server;
    ASSERT_TRUE(startAndWait(server, headless(), environment()));
    // `peek` reads the child's output without taking it out, so the text can be checked repeatedly
    // while the server runs.
    EXPECT_TRUE(waitUntil([&] { return server.peek(4096).contains("WebDAV"); }, 10000)) << "prints its addresses";
    stop(server);
}

TEST_F(LaunchTest, ASecondWindowComesToTheFrontAndAHeadlessRunRefusesTheHomeOfAWindow)
{
    QProcess window;
    ASSERT_TRUE(startAndWait(window, {QStringLiteral("--home"), home()}, offscreen()));

    // A second window on the same home exits 0 after bringing the first to the front.
    const Result again = run({QStringLiteral("--home"), home()}, offscreen());
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QLatin1String("brought the running window"))) << again.out.toStdString();

    // A headless run on a home held by a window exits 1, names the window's pid, starts no server
    // and leaves the window running.
    const Result server = run(headless(), environment());
    EXPECT_EQ(server.code, 1);
    EXPECT_TRUE(server.err.contains(
        QStringLiteral("a Brevane window (pid %1, window) uses").arg(QString::number(window.processId()))))
        << server.err.toStdString();
    EXPECT_FALSE(server.out.contains(QLatin1String("WebDAV"))) << "no server was started";
    EXPECT_EQ(window.state(), QProcess::Running);
    stop(window);
}

TEST_F(LaunchTest, AWindowRefusesTheHomeOfAHeadlessRunAndTheHomeIsFreeAgainAfterAKill)
{
    QProcess server;
    ASSERT_TRUE(startAndWait(server, headless(), environment()));
    // A window and a second headless run on the home of a running headless run are each refused
    // with code 1, naming the server's pid.
    for (const QStringList &args : {QStringList{QStringLiteral("--home"), home()}, headless()}) {
        const Result second = run(args, offscreen());
        EXPECT_EQ(second.code, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(second.err.contains(
            QStringLiteral("a headless Brevane (pid %1, headless)").arg(QString::number(server.processId()))))
            << second.err.toStdString();
    }
    // The kernel drops the lock of a killed process; its socket is taken over.
    server.kill();
    ASSERT_TRUE(server.waitForFinished(5000));
    QProcess next;
    ASSERT_TRUE(startAndWait(next, headless(), environment()));
    stop(next);
}

namespace {

// Every folder and file under `root` (and `root` itself) whose mode lets
// anyone but the owner in, as "path mode" lines.
QStringList openToOthers(const QString &root)
{
    QStringList out;
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString path = pending.takeLast();
        struct stat st;
        // A path that cannot be inspected, such as one removed since it was listed, is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            continue; // the home's socket and lock links are not kept data
        // Any group or other bit counts as open; the mode is printed as four octal digits, so a
        // folder at 0755 reads "path 0755".
        if (st.st_mode & 077)
            out << QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        // Only folders are descended; lstat does not follow links, so a link to a folder is
        // dropped at the type check above and never entered.
        if (S_ISDIR(st.st_mode))
            for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                            QDir::System))
                pending << path + QLatin1Char('/') + name;
    }
    return out;
}

} // namespace

TEST_F(LaunchTest, EveryProgramKeepsTheHomeAndWhatItMakesThereToTheOwnerWhateverTheUmask)
{
    const QString cloudTool = QStringLiteral(BREVANE_CLOUD_BINARY);
    const QString brevane = QStringLiteral(BREVANE_BINARY);
    // A port base of 23000, apart from the fixture's 21000, for headless steps here.
    const auto headlessOn = [](const QString &h) {
        return QStringList{QStringLiteral("--home"), h, QStringLiteral("--headless"), QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                           QString::number(23000 + QCoreApplication::applicationPid() % 20000)};
    };
    // One program run within a case, on that case's home.
    struct Step {
        QString program;
        QStringList args; // "%h" stands for the home
        // A step that runs until stopped ignores its `args` and is started as a headless run on
        // the case's home.
        bool runsUntilStopped = false;
    };
    struct Case {
        const char *name;
        QList<Step> steps;
    };
    const QStringList cloudServer{QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:9/dav/")};
    const QList<Case> cases = {
        {"the tool sets a server before the app ever ran",
         {{cloudTool, QStringList{QStringLiteral("--home"), QStringLiteral("%h")} + cloudServer}}},
        {"the tool adds a file and signs out on the built-in server",
         {{cloudTool, {"--home", "%h", "container-add", "iCloud.com.example.Notes", "Notes"}},
          {cloudTool, {"--home", "%h", "add", "memo.txt", "hello"}},
          {cloudTool, {"--home", "%h", "signout"}}}},
        {"the app draws its screen, then the tool adds a file the app's drive sees",
         {{brevane, {"--home", "%h", "--screenshot", "%h/shot.png"}},
          {cloudTool, {"--home", "%h", "add", "memo.txt", "hello"}},
          {brevane, {"--home", "%h", "--screenshot", "%h/shot.png"}}}},
        {"the tool first, the app after it",
         {{cloudTool, QStringList{QStringLiteral("--home"), QStringLiteral("%h")} + cloudServer},
          {cloudTool, {"--home", "%h", "--server", "embedded"}},
          {brevane, {"--home", "%h", "--screenshot", "%h/shot.png"}}}},
        {"a headless run serves the Documents folder", {{brevane, {}, true}}},
    };
    int index = 0;
    for (const Case &c : cases) {
        // Each case gets a home of its own; `index` is raised here, so the second and fourth cases
        // (index 2 and 4 after the raise) take the branch below.
        const QString h = home() + QStringLiteral("/umask-home-%1/brevane").arg(index++);
        // Every other home was left open by an earlier run: it is closed again.
        if (index % 2 == 0) {
            // These homes start with their folders already made and opened to everyone, so the
            // programs must tighten folders that exist, not only those they make.
            ASSERT_TRUE(QDir().mkpath(h + QStringLiteral("/Library/CloudDrive")));
            for (const QString &dir : {h, h + QStringLiteral("/Library"), h + QStringLiteral("/Library/CloudDrive")})
                ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
        }
        for (const Step &step : c.steps) {
            QStringList args = step.runsUntilStopped ? headlessOn(h) : step.args;
            for (QString &a : args)
                a.replace(QLatin1String("%h"), h);
            QProcess p;
            p.setProcessEnvironment(offscreen());
            // The child's umask is set to 0 between fork and exec, so any mode the programs ask
            // for is kept as asked and only modes they set themselves keep the home private.
            p.setChildProcessModifier([] { ::umask(0); });
            p.start(step.program, args);
            ASSERT_TRUE(p.waitForStarted()) << c.name;
            if (step.runsUntilStopped) {
                const SingleInstance probe(h);
                ASSERT_TRUE(waitUntil([&] { return probe.pingRunning(100).has_value(); }, 20000)) << c.name;
                stop(p);
            } else {
                ASSERT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000)) << c.name;
                EXPECT_EQ(p.exitCode(), 0) << c.name << ": " << p.readAllStandardError().constData();
            }
        }
        // The whole home is checked once all of a case's steps have ended.
        const QStringList open = openToOthers(h);
        EXPECT_TRUE(open.isEmpty()) << c.name << ":\n" << open.join(QLatin1Char('\n')).toStdString();
        // A made Library folder shows the programs wrote into the home, so an empty home cannot
        // pass the check above.
        EXPECT_TRUE(QFileInfo(h + QStringLiteral("/Library")).isDir()) << c.name << ": made its folders";
    }
}

// SIGTERM, SIGINT and SIGHUP end a run the way quitting does (exit status 0,
// the defaults saved), also while a window holds a text of 200,000 lines
// open in the editor, whose layout once kept the main thread from ever
// seeing the signal.
TEST_F(LaunchTest, QuitSignalsEndTheRunCleanlyEvenWithALongTextOpen)
{
    // Each line is a base-36 number padded to five characters plus a newline, six bytes, 1,200,000
    // bytes in all.
    QByteArray text;
    for (int line = 0; line < 200000; ++line)
        text += QByteArray::number(line, 36).rightJustified(5, '0') + '\n';
    makeFile(QStringLiteral("long.txt"), text);
    const QStringList window{QStringLiteral("--home"), home(), QStringLiteral("--open"), QStringLiteral("long.txt")};
    struct Case {
        const char *name;
        int signal;
        bool headless;
    };
    // The three signals go to a window run; SIGHUP is also sent to a headless run.
    for (const Case &c : {Case{"SIGTERM", SIGTERM, false}, Case{"SIGINT", SIGINT, false}, Case{"SIGHUP", SIGHUP, false},
                          Case{"SIGHUP, headless", SIGHUP, true}}) {
        SCOPED_TRACE(c.name);
        QProcess p;
        ASSERT_TRUE(startAndWait(p, c.headless ? headless() : window, c.headless ? environment() : offscreen()));
        // The editor opens its text meanwhile (nothing outside can see it do so).
        pumpEvents(1500);
        // The signal is sent directly rather than through QProcess, so SIGINT and SIGHUP can be
        // sent too.
        ASSERT_EQ(::kill(pid_t(p.processId()), c.signal), 0);
        EXPECT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 15000));
        // A child still running is killed and reaped so it does not hold the home for the next
        // case; its exit checks are skipped, the wait above having already failed.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            continue;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
}
