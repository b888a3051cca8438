// The idle timer against a screen saver service on a private session bus:
// switching it off asks the service to inhibit, switching it on again hands
// back the same cookie, and a switch back before the answer arrives leaves
// nothing held.
#include "platform/foundation/IdleInhibitor.h"
#include "support/PrivateBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

namespace {

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList requests; // "application: reason"
    QSet<uint> held;
    QList<uint> released;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        requests.append(application + QStringLiteral(": ") + reason);
        held.insert(++m_next);
        return m_next;
    }
    void UnInhibit(uint cookie)
    {
        released.append(cookie);
        held.remove(cookie);
    }

private:
    uint m_next = 41;
};

class IdleTimer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_daemon = new QProcess;
        const QByteArray address = startPrivateBus(*s_daemon, {QStringLiteral("--session")});
        ASSERT_FALSE(address.isEmpty()) << "no private session bus (scripts/setup installs dbus-daemon)";
        // The inhibitor connects on first use, so it takes this bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection service =
            QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fake-screen-saver"));
        ASSERT_TRUE(service.isConnected());
        s_fake = new FakeScreenSaver;
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), s_fake,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-screen-saver"));
        delete s_fake;
        s_daemon->kill();
        s_daemon->waitForFinished(5000);
        delete s_daemon;
    }
    static QProcess *s_daemon;
    static FakeScreenSaver *s_fake;
};
QProcess *IdleTimer::s_daemon = nullptr;
FakeScreenSaver *IdleTimer::s_fake = nullptr;

TEST_F(IdleTimer, OffHoldsOneInhibitionUntilSwitchedOnAgain)
{
    using platform::IdleInhibitor;
    IdleInhibitor::setIdleTimerDisabled(true, QStringLiteral("Wi-Fi transfer is on"));
    EXPECT_TRUE(IdleInhibitor::isIdleTimerDisabled());
    ASSERT_TRUE(waitUntil([] { return s_fake->held.size() == 1; }));
    EXPECT_EQ(s_fake->requests, QStringList{QStringLiteral("Brevane: Wi-Fi transfer is on")});
    const uint cookie = *s_fake->held.begin();

    IdleInhibitor::setIdleTimerDisabled(true); // already off: no second request
    IdleInhibitor::setIdleTimerDisabled(false);
    EXPECT_FALSE(IdleInhibitor::isIdleTimerDisabled());
    ASSERT_TRUE(waitUntil([] { return s_fake->held.isEmpty(); }));
    EXPECT_EQ(s_fake->released, QList<uint>{cookie});
    EXPECT_EQ(s_fake->requests.size(), 1);
}

TEST_F(IdleTimer, SwitchedBackBeforeTheAnswerLeavesNothingHeld)
{
    using platform::IdleInhibitor;
    const qsizetype before = s_fake->requests.size();
    IdleInhibitor::setIdleTimerDisabled(true);
    IdleInhibitor::setIdleTimerDisabled(false); // the request is still on its way
    ASSERT_TRUE(waitUntil([&] { return s_fake->requests.size() == before + 1 && s_fake->held.isEmpty(); }));
    // Off again while nothing is held takes a fresh inhibition.
    IdleInhibitor::setIdleTimerDisabled(true);
    EXPECT_TRUE(waitUntil([] { return s_fake->held.size() == 1; }));
    IdleInhibitor::setIdleTimerDisabled(false);
    EXPECT_TRUE(waitUntil([] { return s_fake->held.isEmpty(); }));
}

} // namespace

#include "IdleInhibitorTest.moc"
