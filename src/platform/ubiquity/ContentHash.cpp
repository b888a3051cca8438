/*
 * Hashes bytes or a file's whole content with SHA-1 and answers lowercase hex.
 */
#include "ContentHash.h"

#include <QCryptographicHash>
#include <QFile>

namespace platform::ContentHash {

QString ofData(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

QString ofFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    // A read failure partway through answers empty rather than a hash of part of the content.
    if (!h.addData(&f))
        return {};
    return QString::fromLatin1(h.result().toHex());
}

} // namespace platform::ContentHash
