#pragma once

#include "platform/foundation/Error.h"

#include <QString>

namespace platform {

/*
 * Passwords of cloud servers, by server address and user name. They go to the
 * desktop's secret store (the Secret Service, through libsecret) when one
 * runs on the session bus; otherwise to a file under the app home that only
 * the user may read (mode 0600). Never to the preferences nor to logs.
 */
class CloudCredentials {
public:
    explicit CloudCredentials(const QString &home);

    Error store(const QString &server, const QString &user, const QString &password);
    // Empty when none is stored.
    QString password(const QString &server, const QString &user) const;
    Error forget(const QString &server, const QString &user);

    // True when a Secret Service answers on the session bus.
    static bool secretServiceAvailable();
    // The fallback file.
    QString filePath() const { return m_file; }

private:
    Error writeFile(const QString &server, const QString &user, const QString *password) const;

    QString m_file;
};

} // namespace platform
