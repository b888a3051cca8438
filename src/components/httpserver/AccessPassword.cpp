#include "AccessPassword.h"

#include <QCryptographicHash>

#include <sodium.h>

namespace http {

namespace {

constexpr int kRememberedHeaders = 32;

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

AccessPassword::AccessPassword(const QString &user, const QByteArray &passwordHash, const QString &realm)
    : m_user(user), m_hash(passwordHash), m_realm(realm)
{}

QByteArray AccessPassword::hashPassword(const QString &password)
{
    if (!sodiumReady())
        return {};
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QByteArray(out);
}

bool AccessPassword::verifyPassword(const QByteArray &passwordHash, const QString &password)
{
    if (!sodiumReady() || passwordHash.isEmpty() || passwordHash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_str_verify wants a NUL-terminated string.
    const QByteArray stored = passwordHash + '\0';
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

bool AccessPassword::allows(const Request &request) const
{
    const QByteArray header = request.header("authorization").trimmed();
    // "Basic" is matched case-insensitively; the credentials are base64 of "user:password".
    if (header.size() < 7 || header.left(6).toLower() != "basic " || header.size() > 4096)
        return false;
    const QByteArray digest = QCryptographicHash::hash(header, QCryptographicHash::Sha256);
    std::lock_guard guard(m_mutex);
    if (m_passed.contains(digest))
        return true;
    const auto decoded = QByteArray::fromBase64Encoding(header.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const int colon = decoded.decoded.indexOf(':');
    if (colon < 0)
        return false;
    const QString user = QString::fromUtf8(decoded.decoded.left(colon));
    const QString password = QString::fromUtf8(decoded.decoded.mid(colon + 1));
    if (!m_user.isEmpty() && user != m_user)
        return false;
    if (!verifyPassword(m_hash, password))
        return false;
    if (m_passed.size() >= kRememberedHeaders)
        m_passed.clear();
    m_passed.insert(digest);
    return true;
}

Response AccessPassword::challenge() const
{
    Response r = Response::error(401, QStringLiteral("This server asks for a password."));
    QString realm = m_realm;
    realm.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    r.setHeader("WWW-Authenticate", "Basic realm=\"" + realm.toUtf8() + "\", charset=\"UTF-8\"");
    return r;
}

} // namespace http
