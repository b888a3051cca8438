// The transfer servers' password under guessing: every way of being wrong
// costs the same hash check, a header that passed never waits behind checks
// of others, and wrong guesses slow down their own address only.
#include "LoopbackRequest.h"
#include "components/httpserver/AccessPassword.h"
#include "components/httpserver/HttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using http::AccessPassword;
using Outcome = AccessPassword::Outcome;

namespace {

http::Request requestFrom(const QByteArray &address, const QByteArray &userAndPassword)
{
    http::Request r;
    r.clientAddress = address;
    if (!userAndPassword.isNull())
        r.headers.insert("authorization", "Basic " + userAndPassword.toBase64());
    return r;
}

const QByteArray &storedHash()
{
    static const QByteArray hash = AccessPassword::hashPassword(QStringLiteral("right"));
    return hash;
}

// A hash check that can be held in the middle, to look at what other
// requests do meanwhile.
struct HeldCheck {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool released = false;

    AccessPassword::Verifier verifier()
    {
        return [this](const QByteArray &, const QByteArray &password) {
            std::unique_lock lock(mutex);
            ++entered;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
            return password == "right";
        };
    }
    bool waitEntered(int n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered >= n; });
    }
    void release()
    {
        std::lock_guard guard(mutex);
        released = true;
        changed.notify_all();
    }
};

} // namespace

// Each refusal costs exactly what a right answer costs: one check against the
// stored hash, whether the user name, the password or both are wrong. Headers
// that cannot carry a password cost none, and a header that passed is not
// checked again.
TEST(AccessPasswordCost, WrongUserAndWrongPasswordCostTheSameCheck)
{
    AccessPassword password(QStringLiteral("brevane"), storedHash(), QStringLiteral("realm"));
    QList<QByteArray> checkedAgainst;
    password.setVerifier([&](const QByteArray &hash, const QByteArray &given) {
        checkedAgainst << hash;
        return AccessPassword::verifyPassword(hash, QString::fromUtf8(given));
    });
    struct Case {
        const char *name;
        QByteArray credentials; // null: no header
        Outcome outcome;
        int checks;
    };
    const Case cases[] = {
        {"right", "brevane:right", Outcome::Allowed, 1},
        {"right again (remembered)", "brevane:right", Outcome::Allowed, 0},
        {"wrong password", "brevane:wrong", Outcome::Denied, 1},
        {"wrong user, right password", "intruder:right", Outcome::Denied, 1},
        {"wrong user and password", "intruder:wrong", Outcome::Denied, 1},
        {"user name a prefix of the right one", "brevan:right", Outcome::Denied, 1},
        {"no header", QByteArray(), Outcome::Denied, 0},
        {"no colon", "brevaneright", Outcome::Denied, 0},
    };
    for (const Case &c : cases) {
        checkedAgainst.clear();
        // Each from its own address, so that no wait comes into play.
        const AccessPassword::Verdict v = password.check(requestFrom(QByteArray("10.0.0.") + c.name, c.credentials));
        EXPECT_EQ(v.outcome, c.outcome) << c.name;
        EXPECT_EQ(checkedAgainst.size(), c.checks) << c.name;
        for (const QByteArray &hash : checkedAgainst)
            EXPECT_EQ(hash, storedHash()) << c.name;
    }
    http::Request other = requestFrom("10.0.0.9", {});
    other.headers.insert("authorization", "Bearer right");
    checkedAgainst.clear();
    EXPECT_EQ(password.check(other).outcome, Outcome::Denied);
    EXPECT_TRUE(checkedAgainst.isEmpty());
}

// While a check runs, a header that passed before is answered at once, and a
// request with the very header being checked waits for that check instead of
// starting another.
TEST(AccessPasswordCost, ChecksInProgressHoldNobodyElse)
{
    AccessPassword password(QString(), storedHash(), QStringLiteral("realm"));
    HeldCheck held;
    held.released = true; // the first check passes straight through
    password.setVerifier(held.verifier());
    ASSERT_EQ(password.check(requestFrom("10.0.0.1", "any:right")).outcome, Outcome::Allowed);
    held.released = false;

    auto wrong = std::async(std::launch::async, [&] { return password.check(requestFrom("10.0.0.2", "any:wrong")); });
    auto newcomer = std::async(std::launch::async, [&] { return password.check(requestFrom("10.0.0.3", "u:right")); });
    ASSERT_TRUE(held.waitEntered(3));
    // The same unchecked header from another connection joins the check of the first.
    auto sameHeader = std::async(std::launch::async, [&] { return password.check(requestFrom("10.0.0.4", "u:right")); });
    auto remembered = std::async(std::launch::async, [&] { return password.check(requestFrom("10.0.0.5", "any:right")); });
    ASSERT_EQ(remembered.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a remembered header waited for the checks in progress";
    EXPECT_EQ(remembered.get().outcome, Outcome::Allowed);
    EXPECT_NE(sameHeader.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    held.release();
    EXPECT_EQ(wrong.get().outcome, Outcome::Denied);
    EXPECT_EQ(newcomer.get().outcome, Outcome::Allowed);
    EXPECT_EQ(sameHeader.get().outcome, Outcome::Allowed);
    EXPECT_EQ(held.entered, 3);
}

// Wrong guesses from one address: a few are free, then each makes the
// address wait longer, up to a ceiling, and a run of them locks it out
// (logged once). Other addresses and headers that passed are not held up; a
// right password after the wait starts the address afresh.
TEST(AccessPasswordGuessing, WrongGuessesSlowDownTheirAddressOnly)
{
    http::GuessThrottle::Policy policy;
    policy.freeFailures = 2;
    policy.firstDelayMs = 1000;
    policy.maxDelayMs = 4000;
    policy.lockoutAfter = 7;
    policy.lockoutMs = 60000;
    // Any user name: "a:right" and "b:right" are two headers that both pass.
    AccessPassword password(QString(), storedHash(), QStringLiteral("realm"), policy);
    int64_t now = 1000000;
    password.setClock([&] { return now; });
    int checks = 0;
    password.setVerifier([&](const QByteArray &, const QByteArray &given) {
        ++checks;
        return given == "right";
    });
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { logged << m; });

    struct Step {
        const char *name;
        int64_t advanceMs;
        const char *address;
        QByteArray credentials;
        Outcome outcome;
        int retryAfter;
    };
    const Step steps[] = {
        {"let in once", 0, "10.0.0.2", "a:right", Outcome::Allowed, 0},
        {"first wrong guess", 0, "10.0.0.1", "a:wrong1", Outcome::Denied, 0},
        {"second, still free", 0, "10.0.0.1", "a:wrong2", Outcome::Denied, 0},
        {"third: checked, then a wait of 1 s", 0, "10.0.0.1", "a:wrong3", Outcome::Denied, 0},
        {"too early", 400, "10.0.0.1", "a:wrong4", Outcome::Throttled, 1},
        {"a right password too early", 0, "10.0.0.1", "b:right", Outcome::Throttled, 1},
        {"another address is checked", 0, "10.0.0.3", "a:wrong", Outcome::Denied, 0},
        {"a header that passed is let in", 0, "10.0.0.1", "a:right", Outcome::Allowed, 0},
        {"after the wait", 600, "10.0.0.1", "a:wrong5", Outcome::Denied, 0},
        {"the wait doubled", 1000, "10.0.0.1", "a:wrong6", Outcome::Throttled, 1},
        {"after it", 1000, "10.0.0.1", "a:wrong7", Outcome::Denied, 0},
        {"after 4 s", 4000, "10.0.0.1", "a:wrong8", Outcome::Denied, 0},
        {"the ceiling holds", 3000, "10.0.0.1", "a:wrong9", Outcome::Throttled, 1},
        {"the seventh wrong guess locks out", 1000, "10.0.0.1", "a:wrong10", Outcome::Denied, 0},
        {"locked out", 4000, "10.0.0.1", "a:wrong11", Outcome::Throttled, 56},
        {"still locked", 50000, "10.0.0.1", "a:wrong12", Outcome::Throttled, 6},
        {"others meanwhile", 0, "10.0.0.4", "c:right", Outcome::Allowed, 0},
        {"after the lock-out, right", 6000, "10.0.0.1", "b:right", Outcome::Allowed, 0},
        {"a fresh start", 0, "10.0.0.1", "a:wrong13", Outcome::Denied, 0},
        {"free again", 0, "10.0.0.1", "a:wrong14", Outcome::Denied, 0},
    };
    for (const Step &s : steps) {
        now += s.advanceMs;
        const AccessPassword::Verdict v = password.check(requestFrom(s.address, s.credentials));
        EXPECT_EQ(v.outcome, s.outcome) << s.name;
        EXPECT_EQ(v.retryAfterSeconds, s.retryAfter) << s.name;
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged.filter(QStringLiteral("10.0.0.1")).size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
    // Refused steps and remembered headers cost no check.
    EXPECT_EQ(checks, 13);

    const http::Response refused = password.refusal({Outcome::Throttled, 56});
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.header("Retry-After"), QByteArray("56"));
    EXPECT_EQ(password.refusal({Outcome::Denied, 0}).status, 401);
}

// However many addresses guess, the table of addresses stays bounded.
TEST(AccessPasswordGuessing, TheTableOfAddressesIsBounded)
{
    http::GuessThrottle::Policy policy;
    policy.maxAddresses = 64;
    AccessPassword password(QString(), storedHash(), QStringLiteral("realm"), policy);
    password.setVerifier([](const QByteArray &, const QByteArray &) { return false; });
    for (int i = 0; i < 5000; ++i) {
        const QByteArray address = "10.1." + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256);
        EXPECT_EQ(password.check(requestFrom(address, "a:b")).outcome, Outcome::Denied);
    }
    EXPECT_LE(password.throttledAddresses(), 64);
    EXPECT_GT(password.throttledAddresses(), 0);
}

namespace {

class Page : public http::RequestHandler {
public:
    http::Response handle(http::Request &) override
    {
        http::Response r;
        r.body = "ok";
        return r;
    }
};

int ask(const char *source, quint16 port, const QByteArray &userAndPassword)
{
    return loopback::askWithPassword(source, port, userAndPassword, 10000);
}

} // namespace

// 64 threads on one address send wrong passwords as fast as they are answered;
// a client on another address, let in before, is served within 100 ms
// meanwhile, and the flood costs a handful of hash checks, not one each.
TEST(AccessPasswordFlood, ARightClientIsServedDuringAFloodOfWrongGuesses)
{
    Page page;
    http::HttpServer server(&page);
    auto password = std::make_shared<AccessPassword>(QStringLiteral("u"), storedHash(), QStringLiteral("realm"));
    std::atomic<int> checks{0};
    password->setVerifier([&](const QByteArray &hash, const QByteArray &given) {
        ++checks;
        return AccessPassword::verifyPassword(hash, QString::fromUtf8(given));
    });
    server.setAccessPassword(password);
    ASSERT_FALSE(server.start(QStringLiteral("127.0.0.1"), 0, "test"));
    const quint16 port = server.port();
    ASSERT_EQ(ask("127.0.0.2", port, "u:right"), 200);

    std::atomic<bool> over{false};
    std::atomic<int> denied{0}, throttled{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 64; ++i) {
        flood.emplace_back([&, i] {
            const QByteArray wrong = "u:wrong" + QByteArray::number(i);
            for (int n = 0; n < 2000 && !over.load(); ++n) {
                const int status = ask("127.0.0.1", port, wrong);
                denied += status == 401;
                throttled += status == 429;
            }
        });
    }
    // Once the flood is under way (its free guesses spent), the right client asks.
    QElapsedTimer started;
    started.start();
    while (throttled.load() < 100 && started.elapsed() < 10000)
        std::this_thread::yield();
    std::vector<qint64> latencies;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(ask("127.0.0.2", port, "u:right"), 200);
        latencies.push_back(t.elapsed());
    }
    over = true;
    for (std::thread &t : flood)
        t.join();
    server.stop();
    // The flood's threads and the server's share two cores with the right
    // client, so one request now and then waits for the scheduler; the bound
    // is for nine requests in ten, and none waits anywhere near the seconds
    // a queue of hash checks made it wait.
    std::sort(latencies.begin(), latencies.end());
    const qint64 median = latencies[latencies.size() / 2];
    const qint64 ninth = latencies[latencies.size() * 9 / 10];
    EXPECT_LT(ninth, 100) << "median " << median << " ms, longest " << latencies.back() << " ms";
    EXPECT_LT(latencies.back(), 1000) << "median " << median << " ms";
    EXPECT_GE(throttled.load(), 100);
    EXPECT_GE(denied.load(), 1);
    EXPECT_LE(checks.load(), 1 + 10) << "the flood was checked guess by guess";
}
