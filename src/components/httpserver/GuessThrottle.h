#pragma once

#include <QByteArray>

#include <QHash>

#include <cstdint>
#include <mutex>

namespace http {

/*
 * Slows the guessing of a password, address by address. Each client address
 * has at most one password check running at a time. A few wrong guesses are
 * free; after them each one makes the address wait longer before its next
 * check (doubling up to a ceiling), and a run of them locks it out for a
 * while, which is logged once per lock-out. A right password clears the
 * address. Nothing here sleeps: the caller is told how long the address must
 * wait and answers the request at once. The table is bounded: idle addresses
 * are forgotten, and when it is full the longest idle go first.
 * All calls are thread-safe and take one short lock.
 */
class GuessThrottle {
public:
    struct Policy {
        int freeFailures = 5;          // wrong guesses in a row that cost no wait
        int64_t firstDelayMs = 1000;   // the wait after the first guess beyond them
        int64_t maxDelayMs = 16000;    // the longest wait between two checks
        int lockoutAfter = 10;         // wrong guesses in a row that lock the address out
        int64_t lockoutMs = 60000;     // how long a lock-out lasts
        int64_t forgetAfterMs = 15 * 60000; // an address idle this long starts afresh
        int maxAddresses = 4096;
    };

    GuessThrottle();
    explicit GuessThrottle(const Policy &policy);

    // 0: the address may have its credentials checked now, and is marked as
    // having a check running until finish(). Otherwise the milliseconds it
    // must wait before asking again.
    int64_t admit(const QByteArray &address, int64_t nowMs);
    // Ends the check that admit() let run; `right` tells how it went.
    void finish(const QByteArray &address, bool right, int64_t nowMs);
    // Ends it without counting (the check could not run).
    void withdraw(const QByteArray &address);

    int addresses() const;
    const Policy &policy() const { return m_policy; }

private:
    struct Entry {
        int failures = 0;
        bool checking = false;
        int64_t nextCheckMs = 0;  // no check before this
        int64_t lockedUntilMs = 0;
        int64_t lastSeenMs = 0;
    };
    void makeRoom(int64_t nowMs);

    Policy m_policy;
    mutable std::mutex m_mutex;
    QHash<QByteArray, Entry> m_entries;
};

} // namespace http
