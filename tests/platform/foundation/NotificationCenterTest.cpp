/*
 * Tests how NotificationCenter matches observers by name and by an optional sender object, and how
 * it delivers synchronously on the posting thread. It also checks that a removal takes effect
 * within a post already under way, and that an observer whose QObject owner is destroyed is
 * dropped. Observers are registered under an owner pointer, which removeObserver takes.
 */
#include "TestHome.h"

#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QThread>

#include <thread>

using namespace platform;

TEST(NotificationCenter, DeliversByNameAndObjectOnThePostingThread)
{
    NotificationCenter center;
    int owner = 0;
    QObject a, b;
    QStringList got;
    // An empty object matches a post from any sender; the block records the k value of each post
    // it hears.
    center.addObserver(&owner, QStringLiteral("N"), {}, [&](const Notification &n) {
        got << QStringLiteral("any:") + n.userInfo.value(QStringLiteral("k")).toString();
    });
    // Hears only posts whose object is a.
    center.addObserver(&owner, QStringLiteral("N"), notificationObject(&a),
                       [&](const Notification &) { got << QStringLiteral("a-only"); });
    center.addObserver(&owner, QStringLiteral("Other"), {},
                       [&](const Notification &) { got << QStringLiteral("other"); });

    center.post(QStringLiteral("N"), notificationObject(&b), {{QStringLiteral("k"), QStringLiteral("1")}});
    center.post(QStringLiteral("N"), notificationObject(&a), {{QStringLiteral("k"), QStringLiteral("2")}});
    // The post from b reaches only the any-sender observer; the post from a reaches both, and here
    // the observer added first runs first.
    EXPECT_EQ(got, (QStringList{QStringLiteral("any:1"), QStringLiteral("any:2"), QStringLiteral("a-only")}));

    std::thread::id deliveredOn;
    center.addObserver(&owner, QStringLiteral("T"), {},
                       [&](const Notification &) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post(QStringLiteral("T"));
    });
    t.join();
    // The block ran on the thread that posted; delivery is not handed to another thread.
    EXPECT_EQ(deliveredOn, poster);
}

TEST(NotificationCenter, RemovalStopsDeliveryEvenDuringAPost)
{
    NotificationCenter center;
    int first = 0, second = 0;
    int ownerA = 0, ownerB = 0;
    int calls = 0;
    center.addObserver(&ownerA, QStringLiteral("N"), {}, [&](const Notification &) {
        ++calls;
        // Removing ownerB while the post is running must keep ownerB's block from hearing that
        // same post, so second stays 0.
        center.removeObserver(&ownerB); // the next observer must not hear this post
    });
    center.addObserver(&ownerB, QStringLiteral("N"), {}, [&](const Notification &) { ++second; });
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(second, 0);

    center.removeObserver(&ownerA);
    // After ownerA is removed, a post reaches no one and calls stays 1.
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);
    (void)first;
}

TEST(NotificationCenter, ADestroyedQObjectObserverIsForgotten)
{
    NotificationCenter center;
    int calls = 0;
    {
        QObject owner;
        // The owner is a QObject here; when it goes out of scope the center forgets its observer,
        // so the later post leaves calls at 1.
        center.addObserver(&owner, QStringLiteral("N"), {}, [&](const Notification &) { ++calls; });
        center.post(QStringLiteral("N"));
    }
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);
}
