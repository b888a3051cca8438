/*
 * Test fixture helpers. Each test's SetUp points the app home at a folder inside that test's own
 * temporary directory and resets the standard user defaults, so every path helper resolves under
 * that root. waitUntil and pumpEvents turn the Qt event loop instead of sleeping, so queued work,
 * timers and child-process output are handled while a test waits.
 */
#include "TestHome.h"

#include "MainLoopWatchdog.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>

void TestHome::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // The home is a subfolder of the temporary directory. The defaults are reset only after the
    // root has moved, so a test does not start with the previous test's standard defaults.
    platform::AppHome::setRoot(m_dir.path() + QStringLiteral("/home"));
    platform::UserDefaults::resetStandard();
}

void TestHome::TearDown()
{
    // Let queued main-thread work of this test finish before its folder goes.
    QCoreApplication::processEvents();
}

QString TestHome::home() const { return platform::AppHome::root(); }
QString TestHome::documents() const { return platform::AppHome::documents(); }

QString TestHome::docPath(const QString &relative) const
{
    // For example, "a/b.txt" becomes <documents>/a/b.txt, while "/tmp/x" is returned unchanged.
    return relative.startsWith(QLatin1Char('/')) ? relative : documents() + QLatin1Char('/') + relative;
}

QString TestHome::makeFile(const QString &relative, const QByteArray &content)
{
    const QString path = docPath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
    return path;
}

QString TestHome::makeFolder(const QString &relative)
{
    const QString path = docPath(relative);
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
}

QByteArray TestHome::readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        MainLoopWatchdog::noteTurn();
        // The condition is asked once more after the deadline, so one that comes true at the last
        // moment still counts.
        if (deadline.hasExpired())
            return condition();
        // Sleep in the event loop until something happens, at most 5 ms.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void pumpEvents(int ms)
{
    // A condition that is never true makes waitUntil turn the loop for the whole time and then
    // return false.
    waitUntil([] { return false; }, ms);
}
