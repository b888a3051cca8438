#pragma once

#include "GuessThrottle.h"
#include "HttpMessage.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace http {

/*
 * A password that a server asks of every request (HTTP Basic authentication,
 * RFC 7617). Only the password's Argon2id hash is kept (libsodium's
 * crypto_pwhash_str, interactive limits), never the password itself.
 *
 * Checking the hash costs tens of milliseconds and 64 MiB, so:
 * - a header that passed is remembered (by a keyed hash of it, the last few
 *   dozen), and a remembered header is answered under one short lock, never
 *   behind a check in progress;
 * - checks run outside that lock, a few at a time in all (the memory), one at
 *   a time per client address, and requests carrying the very header being
 *   checked wait for that check instead of starting their own (a WebDAV
 *   client opens with several requests at once);
 * - wrong guesses slow their address down (GuessThrottle): its requests are
 *   then refused at once with 429 and Retry-After, never held in a sleep.
 * A wrong user name costs the same check as a wrong password, and names are
 * compared in constant time, so the time of a refusal tells nothing.
 * Answers come from server threads, several at once.
 */
class AccessPassword {
public:
    // `user` empty: any user name goes with the password.
    AccessPassword(const QString &user, const QByteArray &passwordHash, const QString &realm,
                   const GuessThrottle::Policy &policy = {});
    ~AccessPassword();

    // The stored form of a password; empty when hashing failed.
    static QByteArray hashPassword(const QString &password);
    static bool verifyPassword(const QByteArray &passwordHash, const QString &password);

    enum class Outcome {
        Allowed,
        Denied,    // no or wrong credentials: 401 with the challenge
        Throttled, // this address must wait: 429
        Busy       // too many checks running for all addresses: 503
    };
    struct Verdict {
        Outcome outcome = Outcome::Denied;
        int retryAfterSeconds = 0;
    };
    // Whether the request carries the right credentials, or why not.
    Verdict check(const Request &request) const;
    // The answer to a request that was not allowed.
    Response refusal(const Verdict &verdict) const;
    // 401 with the challenge that makes clients ask for the credentials.
    Response challenge() const;

    QString user() const { return m_user; }
    QByteArray passwordHash() const { return m_hash; }

    // Seams for tests, set before the password is shared: the hash check
    // (Argon2 by default) and the monotonic clock in milliseconds.
    using Verifier = std::function<bool(const QByteArray &passwordHash, const QByteArray &password)>;
    void setVerifier(Verifier verifier) { m_verify = std::move(verifier); }
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    int throttledAddresses() const { return m_throttle.addresses(); }

private:
    struct Check; // a check in progress, shared with the requests waiting for it
    QByteArray keyOf(const QByteArray &bytes) const;
    bool sameUser(const QByteArray &user) const;
    void remember(const QByteArray &key) const;

    QString m_user;
    QByteArray m_userKey;
    QByteArray m_hash;
    QString m_realm;
    QByteArray m_secret; // random, for the keyed hashes; never leaves the process
    Verifier m_verify;
    std::function<int64_t()> m_clock;
    int m_maxChecks;

    // Lock order: m_mutex, then the throttle's own lock. Neither is held
    // during a hash check.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_checked;
    mutable QHash<QByteArray, uint64_t> m_passed; // keyed hash of a header -> last use
    mutable uint64_t m_uses = 0;
    mutable QHash<QByteArray, std::shared_ptr<Check>> m_checking;
    mutable int m_running = 0;
    mutable GuessThrottle m_throttle;
};

} // namespace http
