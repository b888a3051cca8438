/*
 * Builds Error values: make fills the domain, code and both texts and leaves userInfo empty, and
 * the other two factories go through it.
 */
#include "Error.h"

#include <cstring>

namespace platform {

Error Error::make(const QString &domain, int code, const QString &description, const QString &recovery)
{
    Error e;
    e.domain = domain;
    e.code = code;
    e.description = description;
    e.recoverySuggestion = recovery;
    return e;
}

Error Error::cancelled() { return make(CocoaDomain, UserCancelled, QStringLiteral("The operation was cancelled.")); }

Error Error::fromErrno(int err, const QString &what)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(err));
    // With `what` set the text reads "what: reason", else it is just the reason.
    return make(PosixDomain, err, what.isEmpty() ? reason : QStringLiteral("%1: %2").arg(what, reason));
}

} // namespace platform
