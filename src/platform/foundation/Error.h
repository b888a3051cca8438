#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

// An error value in the style the application expects from its platform: a
// domain, a code and texts. A default-constructed Error means "no error".
struct Error {
    QString domain;
    int code = 0;
    QString description;
    QString recoverySuggestion;
    QVariantMap userInfo; // extra values by key (e.g. "FileURL")

    static inline const QString CocoaDomain = QStringLiteral("NSCocoaErrorDomain");
    static inline const QString PosixDomain = QStringLiteral("NSPOSIXErrorDomain");
    static constexpr int UserCancelled = 3072;
    static constexpr int FileNoSuchFile = 4;
    static constexpr int FileWriteFileExists = 516;
    static constexpr int FileReadUnknown = 256;
    static constexpr int FileWriteUnknown = 512;
    static constexpr int FileReadCorruptFile = 259;
    static constexpr int FileWriteNoPermission = 513;

    bool isError() const { return code != 0 || !domain.isEmpty(); }
    explicit operator bool() const { return isError(); }
    bool isUserCancelled() const { return domain == CocoaDomain && code == UserCancelled; }

    static Error make(const QString &domain, int code, const QString &description, const QString &recovery = {});
    static Error cancelled();
    // Maps an errno value to an error of the POSIX domain, describing `what`.
    static Error fromErrno(int err, const QString &what);
};

} // namespace platform
