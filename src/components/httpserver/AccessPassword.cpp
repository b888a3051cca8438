/*
 * Checks HTTP Basic credentials against an Argon2id hash through libsodium. Under m_mutex, check()
 * does one of three things: it answers a remembered header at once, joins a check already running
 * for the same header, or consults the throttle and the global limit before registering a new
 * Check. The costly verify then runs unlocked. Its result is written back, remembered when right,
 * reported to the throttle and broadcast to waiters. refusal() and challenge() turn any other
 * verdict into an HTTP reply.
 */
#include "AccessPassword.h"

#include <QThread>

#include <sodium.h>

#include <algorithm>
#include <chrono>

namespace http {

namespace {

constexpr int kRememberedHeaders = 32;
constexpr qsizetype kKeyBytes = 32;
// The longest a request waits for the check of the same header that another
// request started (a check takes a fraction of a second).
constexpr auto kLongestWaitForCheck = std::chrono::seconds(30);

bool sodiumReady()
{
    // sodium_init returns 0 or 1 on success and -1 on failure; the static calls it once,
    // thread-safely, and hashing and verifying refuse to work without it.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Rounds milliseconds up to whole seconds, at least one: 1 ms gives 1, 1500 ms gives 2, 3000 ms
// gives 3.
int secondsToWait(int64_t ms) { return int(std::max<int64_t>(1, (ms + 999) / 1000)); }

} // namespace

struct AccessPassword::Check {
    bool done = false;
    bool right = false;
};

// The secret starts as 32 zero bytes and is filled with random bytes in the body. The default
// verifier reads the password bytes as UTF-8.
AccessPassword::AccessPassword(const QString &user, const QByteArray &passwordHash, const QString &realm,
                               const GuessThrottle::Policy &policy)
    : m_user(user), m_hash(passwordHash), m_realm(realm), m_secret(kKeyBytes, '\0'),
      m_verify([](const QByteArray &hash, const QByteArray &password) {
          return verifyPassword(hash, QString::fromUtf8(password));
      }),
      m_clock(steadyMs), m_maxChecks(std::max(2, QThread::idealThreadCount())), m_throttle(policy)
{
    if (sodiumReady())
        randombytes_buf(m_secret.data(), size_t(m_secret.size()));
    // Computed only after the secret is filled, because keyOf uses the secret.
    m_userKey = keyOf(m_user.toUtf8());
}

// Wipes the key so it does not linger in freed memory.
AccessPassword::~AccessPassword() { sodium_memzero(m_secret.data(), size_t(m_secret.size())); }

QByteArray AccessPassword::hashPassword(const QString &password)
{
    if (!sodiumReady())
        return {};
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_str writes a NUL-terminated string that fits this buffer, and QByteArray(out)
    // copies it up to the NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QByteArray(out);
}

bool AccessPassword::verifyPassword(const QByteArray &passwordHash, const QString &password)
{
    // A stored hash of STRBYTES or more could not fit with its terminator, so it is rejected, as
    // an empty one is.
    if (!sodiumReady() || passwordHash.isEmpty() || passwordHash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_str_verify wants a NUL-terminated string.
    const QByteArray stored = passwordHash + '\0';
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

// A keyed BLAKE2b digest: what is remembered of a header, and how user names
// are compared (digests of equal length, compared in constant time).
QByteArray AccessPassword::keyOf(const QByteArray &bytes) const
{
    QByteArray out(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()),
                       reinterpret_cast<const unsigned char *>(m_secret.constData()), size_t(m_secret.size()));
    return out;
}

bool AccessPassword::sameUser(const QByteArray &user) const
{
    const QByteArray key = keyOf(user);
    return sodium_memcmp(key.constData(), m_userKey.constData(), size_t(key.size())) == 0;
}

// With m_mutex held.
void AccessPassword::remember(const QByteArray &key) const
{
    // Only a new key evicts an entry. With 32 remembered, the entry with the smallest use stamp
    // (the least recently used) goes, so the count stays at 32. A known key just gets a fresh
    // stamp.
    if (m_passed.size() >= kRememberedHeaders && !m_passed.contains(key)) {
        const auto oldest = std::min_element(m_passed.cbegin(), m_passed.cend());
        m_passed.erase(oldest);
    }
    m_passed.insert(key, ++m_uses);
}

AccessPassword::Verdict AccessPassword::check(const Request &request) const
{
    const QByteArray header = request.header("authorization").trimmed();
    // "Basic" is matched case-insensitively; the credentials are base64 of
    // "user:password". A header of another form guesses nothing and costs
    // nothing: it is refused without counting.
    if (header.size() < 7 || header.left(6).toLower() != "basic " || header.size() > 4096)
        return {};
    auto decoded = QByteArray::fromBase64Encoding(header.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Splits at the first colon, so a password may contain colons but a user name may not. Invalid
    // base64 or a missing colon is refused without counting.
    const qsizetype colon = decoded ? decoded.decoded.indexOf(':') : -1;
    if (colon < 0)
        return {};
    // The key covers the whole trimmed header, so any change in the credentials or the encoding is
    // a different entry.
    const QByteArray key = keyOf(header);
    const QByteArray &address = request.clientAddress;
    std::shared_ptr<Check> check;
    {
        std::unique_lock lock(m_mutex);
        if (const auto it = m_passed.find(key); it != m_passed.end()) {
            *it = ++m_uses;
            return {Outcome::Allowed, 0};
        }
        if (const auto it = m_checking.constFind(key); it != m_checking.constEnd()) {
            const std::shared_ptr<Check> running = *it;
            // A waiter neither counts against the throttle nor takes a check slot; a check not
            // done within 30 s counts as denied. The shared_ptr keeps the Check alive after its
            // owner removes it.
            m_checked.wait_for(lock, kLongestWaitForCheck, [&] { return running->done; });
            return {running->done && running->right ? Outcome::Allowed : Outcome::Denied, 0};
        }
        if (const int64_t wait = m_throttle.admit(address, m_clock()); wait > 0)
            return {Outcome::Throttled, secondsToWait(wait)};
        // This test comes after admit, so the admission just taken is withdrawn before answering
        // Busy with a one-second retry.
        if (m_running >= m_maxChecks) {
            m_throttle.withdraw(address);
            return {Outcome::Busy, 1};
        }
        ++m_running;
        check = std::make_shared<Check>();
        // Registered before the lock is released, so a request carrying the same header during the
        // check waits for it instead of starting its own.
        m_checking.insert(key, check);
    }
    // A wrong user name still pays for a check of the password (against the
    // stored hash, whose cost is exactly that of a right name); the answer
    // then only depends on both being right.
    const bool userRight = m_user.isEmpty() || sameUser(decoded.decoded.left(colon));
    // An empty configured user accepts any name; the password is verified either way.
    const bool passwordRight = m_verify(m_hash, decoded.decoded.mid(colon + 1));
    // Wipes the decoded name and password once both are checked.
    sodium_memzero(decoded.decoded.data(), size_t(decoded.decoded.size()));
    const bool right = userRight && passwordRight;
    {
        std::lock_guard guard(m_mutex);
        --m_running;
        check->done = true;
        check->right = right;
        m_checking.remove(key);
        if (right)
            remember(key);
        m_throttle.finish(address, right, m_clock());
    }
    // Notified after the lock is released; waiters test done again under the lock. notify_all is
    // used because waiters for different headers share one condition variable.
    m_checked.notify_all();
    return {right ? Outcome::Allowed : Outcome::Denied, 0};
}

Response AccessPassword::refusal(const Verdict &verdict) const
{
    // Allowed and Denied both get the challenge; only Throttled and Busy get a status of their
    // own.
    if (verdict.outcome != Outcome::Throttled && verdict.outcome != Outcome::Busy)
        return challenge();
    Response r = verdict.outcome == Outcome::Throttled
        ? Response::error(429, QStringLiteral("Too many wrong passwords; try again later."))
        : Response::error(503, QStringLiteral("The server is checking other passwords; try again in a moment."));
    // Never below one second, even when the verdict carries zero.
    r.setHeader("Retry-After", QByteArray::number(std::max(1, verdict.retryAfterSeconds)));
    return r;
}

Response AccessPassword::challenge() const
{
    Response r = Response::error(401, QStringLiteral("This server asks for a password."));
    QString realm = m_realm;
    // Stripping quotes and backslashes keeps the realm from closing or escaping the quoted string
    // in the header.
    realm.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    r.setHeader("WWW-Authenticate", "Basic realm=\"" + realm.toUtf8() + "\", charset=\"UTF-8\"");
    return r;
}

} // namespace http
