/*
 * Keeps one entry per client address under a single mutex. admit() gates each password check and
 * marks it as running; finish() or withdraw() must end it. finish() counts wrong guesses into
 * growing delays or a lock-out, and a right guess erases the entry. The table is bounded by
 * makeRoom(), which runs only when a new address arrives at a full table.
 */
#include "GuessThrottle.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace http {

GuessThrottle::GuessThrottle() : GuessThrottle(Policy()) {}

GuessThrottle::GuessThrottle(const Policy &policy) : m_policy(policy) {}

int64_t GuessThrottle::admit(const QByteArray &address, int64_t nowMs)
{
    std::lock_guard guard(m_mutex);
    auto it = m_entries.find(address);
    // A new address gets a fresh entry, after room is made if the table is full. A known address
    // that has been idle for forgetAfterMs, with no check running and no lock-out in force, starts
    // afresh, so its old failures stop counting.
    if (it == m_entries.end()) {
        if (m_entries.size() >= m_policy.maxAddresses)
            makeRoom(nowMs);
        it = m_entries.insert(address, Entry{});
    } else if (!it->checking && it->lockedUntilMs <= nowMs && nowMs - it->lastSeenMs >= m_policy.forgetAfterMs) {
        *it = Entry{};
    }
    Entry &e = *it;
    e.lastSeenMs = nowMs;
    // While a check runs, every other request from the same address is told to wait one second.
    if (e.checking)
        return 1000; // one check at a time per address
    if (e.lockedUntilMs > nowMs)
        return e.lockedUntilMs - nowMs;
    if (e.nextCheckMs > nowMs)
        return e.nextCheckMs - nowMs;
    e.checking = true;
    return 0;
}

void GuessThrottle::finish(const QByteArray &address, bool right, int64_t nowMs)
{
    std::lock_guard guard(m_mutex);
    const auto it = m_entries.find(address);
    if (it == m_entries.end())
        return;
    // A right password erases the entry, so failures, delays and lock-out all start from zero.
    if (right) {
        m_entries.erase(it);
        return;
    }
    Entry &e = *it;
    e.checking = false;
    e.lastSeenMs = nowMs;
    ++e.failures;
    // With the default policy, failures 1 to 5 cost nothing. Failure 6 waits 1000 ms, 7 waits 2000
    // ms, 8 waits 4000 ms and 9 waits 8000 ms. Failure 10 locks the address out for 60 s.
    if (e.failures >= m_policy.lockoutAfter) {
        e.lockedUntilMs = nowMs + m_policy.lockoutMs;
        qWarning("Transfer server: %d wrong passwords in a row from %s; its password checks stop for %lld s.",
                 e.failures, address.constData(), static_cast<long long>(m_policy.lockoutMs / 1000));
    } else if (e.failures > m_policy.freeFailures) {
        // Doublings are capped at 30 so the shift cannot overflow; maxDelayMs then caps the wait.
        const int doublings = std::min(e.failures - m_policy.freeFailures - 1, 30);
        e.nextCheckMs = nowMs + std::min(m_policy.firstDelayMs << doublings, m_policy.maxDelayMs);
    }
}

void GuessThrottle::withdraw(const QByteArray &address)
{
    std::lock_guard guard(m_mutex);
    const auto it = m_entries.find(address);
    // The failures count and the last-seen time stay unchanged, so the attempt counts neither way.
    if (it != m_entries.end())
        it->checking = false;
}

int GuessThrottle::addresses() const
{
    std::lock_guard guard(m_mutex);
    return int(m_entries.size());
}

// Called with the lock held when the table is full: first the addresses
// nobody needs to remember, then the longest idle quarter of the others.
// Addresses with a check running stay.
void GuessThrottle::makeRoom(int64_t nowMs)
{
    m_entries.removeIf([&](const auto &it) {
        const Entry &e = it.value();
        return !e.checking && e.lockedUntilMs <= nowMs &&
            (e.failures == 0 || nowMs - e.lastSeenMs >= m_policy.forgetAfterMs);
    });
    if (m_entries.size() < m_policy.maxAddresses)
        return;
    std::vector<int64_t> seen;
    seen.reserve(size_t(m_entries.size()));
    for (const Entry &e : std::as_const(m_entries))
        if (!e.checking)
            seen.push_back(e.lastSeenMs);
    // If every entry has a check running, nothing is removed and the table stays above
    // maxAddresses.
    if (seen.empty())
        return;
    // With 4096 idle entries, the cut is at index 1024, and that entry plus every older one is
    // removed. Ties can remove more. With fewer than four entries, only the oldest (and its ties)
    // goes.
    const auto cut = seen.begin() + std::ptrdiff_t(seen.size() / 4);
    std::nth_element(seen.begin(), cut, seen.end());
    const int64_t oldest = *cut;
    m_entries.removeIf([&](const auto &it) { return !it.value().checking && it.value().lastSeenMs <= oldest; });
}

} // namespace http
