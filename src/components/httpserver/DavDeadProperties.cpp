/*
 * Stores a resource's dead properties as one binary blob in an extended attribute. The blob starts
 * with a qint32 count, followed by the namespace, name and XML value of each property, serialised
 * with QDataStream. An empty list removes the attribute. copy() reads one path and writes the
 * result to another, so a source with no properties also clears the target's attribute.
 */
#include "DavDeadProperties.h"

#include <QDataStream>
#include <QFile>

#include <sys/xattr.h>

namespace http {

namespace {
constexpr const char *kAttribute = "user.brevane.davprops";
}

QList<DavProperty> DavDeadProperties::read(const QString &path)
{
    QList<DavProperty> out;
    const QByteArray p = QFile::encodeName(path);
    // The first call asks only for the size. If the attribute is missing or empty, the result is
    // an empty list.
    const ssize_t size = ::getxattr(p.constData(), kAttribute, nullptr, 0);
    if (size <= 0)
        return out;
    QByteArray data(size, Qt::Uninitialized);
    const ssize_t got = ::getxattr(p.constData(), kAttribute, data.data(), data.size());
    // If the attribute grew between the two calls, the second call fails and the read yields no
    // properties.
    if (got <= 0)
        return out;
    data.truncate(got);
    QDataStream in(data);
    qint32 count = 0;
    in >> count;
    // A truncated or corrupt blob stops the loop at the first stream error, keeping only the
    // properties read before it.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        DavProperty prop;
        in >> prop.name.ns >> prop.name.name >> prop.valueXml;
        if (in.status() == QDataStream::Ok)
            out.append(prop);
    }
    return out;
}

bool DavDeadProperties::write(const QString &path, const QList<DavProperty> &properties)
{
    const QByteArray p = QFile::encodeName(path);
    if (properties.isEmpty()) {
        ::removexattr(p.constData(), kAttribute);
        return true;
    }
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << qint32(properties.size());
    for (const DavProperty &prop : properties)
        out << prop.name.ns << prop.name.name << prop.valueXml;
    return ::setxattr(p.constData(), kAttribute, data.constData(), data.size(), 0) == 0;
}

void DavDeadProperties::copy(const QString &from, const QString &to) { write(to, read(from)); }

} // namespace http
