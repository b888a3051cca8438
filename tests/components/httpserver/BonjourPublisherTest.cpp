// Multicast DNS announcements through a private Avahi daemon on a private
// system bus, kept to the loopback interface: nothing is announced and no
// host name is known while no daemon runs; once one runs the service is
// announced under its name, type and port, and withdrawn when the publisher
// goes away.
#include "components/httpserver/BonjourPublisher.h"
#include "support/PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

// Each test gets a private D-Bus system bus in a temporary folder, and the environment points
// DBUS_SYSTEM_BUS_ADDRESS at it; the Avahi daemon is started only when a test calls startDaemon.
// TearDown stops the daemon, then the bus, and puts the old bus address back, so that no process
// outlives the test.
class Bonjour : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test is skipped, not failed, when the effective user id is not 0.
        if (::geteuid() != 0)
            GTEST_SKIP() << "avahi-daemon only starts as root";
        for (const char *tool : {"dbus-daemon", "avahi-daemon", "avahi-browse"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is not installed (scripts/setup installs it)";
        // avahi-daemon --check exits with 0 while a daemon runs; a second one would clash with it,
        // so the test is skipped.
        if (QProcess::execute(QStringLiteral("avahi-daemon"), {QStringLiteral("--check")}) == 0)
            GTEST_SKIP() << "an Avahi daemon already runs on this machine";
        ASSERT_TRUE(m_dir.isValid());

        // A system-type bus listening on a socket in the temporary folder, whose policy allows any
        // name to be owned and any message sent, so that the daemon can take its bus name and the
        // publisher and avahi-browse can reach it.
        writeFile(QStringLiteral("bus.conf"),
                  R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=)" +
                      m_dir.path().toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
)");
        // IPv4 on the loopback interface only, so nothing leaves the machine, and D-Bus enabled,
        // since that is the way both the publisher and avahi-browse reach the daemon.
        writeFile(QStringLiteral("avahi.conf"),
                  "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                  "enable-dbus=yes\n[publish]\npublish-addresses=yes\n");
        const QByteArray address = startPrivateBus(m_bus, {QStringLiteral("--config-file=") + path("bus.conf")});
        ASSERT_FALSE(address.isEmpty());
        // An empty previous value is taken to mean "unset", and TearDown removes the variable in
        // that case.
        m_previousBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    }

    void TearDown() override
    {
        // The daemon is stopped before the bus it is connected to is killed.
        stopDaemon();
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.kill();
            m_bus.waitForFinished(5000);
        }
        if (m_previousBus.isEmpty())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousBus);
    }

    void startDaemon()
    {
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        // The daemon keeps root, runs without chroot or resource limits, and reads the
        // configuration written in SetUp.
        m_daemon.start(QStringLiteral("avahi-daemon"),
                       {QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits"),
                        QStringLiteral("-f"), path("avahi.conf")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
    }

    void stopDaemon()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate(); // lets it remove its pid file
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }

    // The announced services of `type`, resolved: "interface;name;port".
    static QStringList announced(const QByteArray &type)
    {
        // In the parsable output, fields are separated by ';' and lines starting with "=" are
        // resolved entries. Fields 1, 3 and 8 give the interface, name and port, and shorter lines
        // are skipped.
        QProcess browse;
        browse.start(QStringLiteral("avahi-browse"),
                     {QStringLiteral("--terminate"), QStringLiteral("--resolve"), QStringLiteral("--parsable"),
                      QString::fromLatin1(type)});
        // A browse that has not finished within 10 s is killed, and whatever it printed so far is
        // still parsed.
        if (!browse.waitForFinished(10000))
            browse.kill();
        QStringList out;
        for (const QByteArray &line : browse.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(';');
            if (f.size() >= 9 && f[0] == "=")
                out.append(QString::fromUtf8(f[1] + ';' + f[3] + ';' + f[8]));
        }
        return out;
    }

    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_daemon;
    QByteArray m_previousBus;
};

TEST_F(Bonjour, AnnouncedWhileADaemonRunsAndWithdrawnAfterwards)
{
    {
        // With no daemon running, publish must return without error, and no host name is known.
        http::BonjourPublisher without;
        without.publish(QStringLiteral("Brevane test"), "_webdav._tcp", 18081);
        EXPECT_TRUE(without.hostName().isEmpty());
    }

    startDaemon();
    // The daemon takes a moment to own its bus name; until then a publisher
    // finds no daemon, so a fresh one is tried every few hundred milliseconds.
    std::unique_ptr<http::BonjourPublisher> publisher;
    // Each attempt builds a new publisher and waits up to 300 ms for a host name, for 15 s in all.
    // On failure the daemon's merged output is printed.
    ASSERT_TRUE(waitUntil(
        [&] {
            publisher = std::make_unique<http::BonjourPublisher>();
            publisher->publish(QStringLiteral("Brevane test"), "_webdav._tcp", 18081);
            return waitUntil([&] { return !publisher->hostName().isEmpty(); }, 300);
        },
        15000))
        << m_daemon.readAll().constData();
    EXPECT_TRUE(publisher->hostName().endsWith(QLatin1String(".local"))) << publisher->hostName().toStdString();

    // avahi-browse escapes the space in the name as \032 in its parsable output.
    const QString expected = QStringLiteral("lo;Brevane\\032test;18081");
    EXPECT_TRUE(waitUntil([&] { return announced("_webdav._tcp").contains(expected); }, 10000))
        << announced("_webdav._tcp").join(QLatin1Char(' ')).toStdString();
    // The service appears under the type it was published with and under no other.
    EXPECT_FALSE(announced("_http._tcp").contains(expected));

    // Destroying the publisher is all that withdraws the announcement.
    publisher.reset();
    EXPECT_TRUE(waitUntil([&] { return !announced("_webdav._tcp").contains(expected); }, 10000));
}

} // namespace
