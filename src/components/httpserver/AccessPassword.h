#pragma once

#include "HttpMessage.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <mutex>

namespace http {

/*
 * A password that a server asks of every request (HTTP Basic authentication,
 * RFC 7617). Only the password's Argon2id hash is kept (libsodium's
 * crypto_pwhash_str, interactive limits), never the password itself. Checking
 * a hash costs tens of milliseconds and tens of MiB, so checks run one at a
 * time, and a client's header that once passed is remembered (by its SHA-256
 * digest, at most a few dozen) so that the many requests of a WebDAV client
 * cost one check. Answers come from server threads, several at once.
 */
class AccessPassword {
public:
    // `user` empty: any user name goes with the password.
    AccessPassword(const QString &user, const QByteArray &passwordHash, const QString &realm);

    // The stored form of a password; empty when hashing failed.
    static QByteArray hashPassword(const QString &password);
    static bool verifyPassword(const QByteArray &passwordHash, const QString &password);

    // Whether the request carries the right credentials.
    bool allows(const Request &request) const;
    // 401 with the challenge that makes clients ask for the credentials.
    Response challenge() const;

    QString user() const { return m_user; }
    QByteArray passwordHash() const { return m_hash; }

private:
    QString m_user;
    QByteArray m_hash;
    QString m_realm;
    mutable std::mutex m_mutex; // guards m_passed and serialises the hash checks
    mutable QSet<QByteArray> m_passed;
};

} // namespace http
