/*
 * Keeps the sign-in state and account name in account.plist under the given folder, reading the
 * file afresh on each question so that changes written by another process show at once. A missing
 * file counts as signed in under a default name, and the identity token is a hash of that name.
 */
#include "CloudAccount.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Plist.h"

#include <QCryptographicHash>
#include <QDir>
#include <QVariantMap>

namespace platform {

namespace {
const QString kDefaultAccount = QStringLiteral("local-account");
}

CloudAccount::CloudAccount(const QString &stateFolder) : m_path(stateFolder + QStringLiteral("/account.plist"))
{
    AppHome::makePrivateFolder(stateFolder);
}

bool CloudAccount::isSignedIn() const
{
    const auto v = Plist::readFile(m_path);
    // A missing file and a missing key both read as signed in.
    return !v || v->toMap().value(QStringLiteral("signedIn"), true).toBool();
}

QString CloudAccount::accountName() const
{
    const auto v = Plist::readFile(m_path);
    const QString name = v ? v->toMap().value(QStringLiteral("account")).toString() : QString();
    return name.isEmpty() ? kDefaultAccount : name;
}

QString CloudAccount::identityToken() const
{
    if (!isSignedIn())
        return {};
    // The first 32 of the 40 hex digits of a SHA-1, so one name always gives the same token.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayLiteral("identity:") + accountName().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(32));
}

Error CloudAccount::signIn(const QString &accountName)
{
    // An empty name keeps the current one; the file is written owner-only.
    return Plist::writeFile(
        m_path,
        QVariantMap{{QStringLiteral("signedIn"), true},
                    {QStringLiteral("account"), accountName.isEmpty() ? this->accountName() : accountName}},
        Plist::Format::Xml, Plist::OwnerOnly);
}

Error CloudAccount::signOut()
{
    // The name is kept, so a later signIn() with no name restores it.
    return Plist::writeFile(
        m_path, QVariantMap{{QStringLiteral("signedIn"), false}, {QStringLiteral("account"), accountName()}},
        Plist::Format::Xml, Plist::OwnerOnly);
}

} // namespace platform
