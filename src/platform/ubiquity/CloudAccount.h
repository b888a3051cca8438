#pragma once

#include "platform/foundation/Error.h"

#include <QString>

namespace platform {

// The device's cloud account: signed in (an identity token exists) or signed
// out. Kept in a small property list under the drive's state folder so that
// another process (the control tool) can sign out and in; a fresh home starts
// signed in. Reads are cheap enough to do on every question.
class CloudAccount {
public:
    explicit CloudAccount(const QString &stateFolder);

    bool isSignedIn() const;
    // Opaque and stable for one account; empty when signed out.
    QString identityToken() const;
    QString accountName() const;
    Error signIn(const QString &accountName = {});
    Error signOut();
    QString filePath() const { return m_path; }

private:
    QString m_path;
};

} // namespace platform
