#include "DavXml.h"

#include "HttpMessage.h"

#include <QDataStream>
#include <QFile>
#include <QXmlStreamReader>

#include <sys/xattr.h>

namespace http {
namespace DavXml {

bool captureContent(QXmlStreamReader &reader, QString *out)
{
    QString text;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            text += QLatin1Char('<') + reader.name().toString();
            text += QStringLiteral(" xmlns=\"") + escapeMarkup(reader.namespaceUri().toString()) + QLatin1Char('"');
            int n = 0;
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                if (a.namespaceUri().isEmpty()) {
                    text += QLatin1Char(' ') + a.name().toString() + QStringLiteral("=\"")
                          + escapeMarkup(a.value().toString()) + QLatin1Char('"');
                } else {
                    const QString prefix = QStringLiteral("a%1").arg(n++);
                    text += QStringLiteral(" xmlns:%1=\"%2\" %1:%3=\"%4\"")
                                .arg(prefix, escapeMarkup(a.namespaceUri().toString()), a.name().toString(),
                                     escapeMarkup(a.value().toString()));
                }
            }
            text += QLatin1Char('>');
            break;
        }
        case QXmlStreamReader::EndElement:
            if (depth == 0) {
                *out = text;
                return true;
            }
            --depth;
            text += QStringLiteral("</") + reader.name().toString() + QLatin1Char('>');
            break;
        case QXmlStreamReader::Characters:
            text += escapeMarkup(reader.text().toString());
            break;
        default:
            break;
        }
    }
    return false;
}

QString openTag(const DavPropertyName &name, bool empty)
{
    const QString end = empty ? QStringLiteral("/>") : QStringLiteral(">");
    if (name.ns == QLatin1String("DAV:"))
        return QStringLiteral("<D:") + name.name + end;
    if (name.ns.isEmpty())
        return QLatin1Char('<') + name.name + QStringLiteral(" xmlns=\"\"") + end;
    return QStringLiteral("<P:") + name.name + QStringLiteral(" xmlns:P=\"") + escapeMarkup(name.ns) + QLatin1Char('"')
         + end;
}

QString closeTag(const DavPropertyName &name)
{
    if (name.ns == QLatin1String("DAV:"))
        return QStringLiteral("</D:") + name.name + QLatin1Char('>');
    if (name.ns.isEmpty())
        return QStringLiteral("</") + name.name + QLatin1Char('>');
    return QStringLiteral("</P:") + name.name + QLatin1Char('>');
}

bool namespacesValid(const QXmlStreamReader &reader)
{
    for (const QXmlStreamNamespaceDeclaration &d : reader.namespaceDeclarations())
        if (!d.prefix().isEmpty() && d.namespaceUri().isEmpty())
            return false;
    return true;
}

} // namespace DavXml

namespace {
constexpr const char *kAttribute = "user.brevane.davprops";
}

QList<DavProperty> DavDeadProperties::read(const QString &path)
{
    QList<DavProperty> out;
    const QByteArray p = QFile::encodeName(path);
    const ssize_t size = ::getxattr(p.constData(), kAttribute, nullptr, 0);
    if (size <= 0)
        return out;
    QByteArray data(size, Qt::Uninitialized);
    const ssize_t got = ::getxattr(p.constData(), kAttribute, data.data(), data.size());
    if (got <= 0)
        return out;
    data.truncate(got);
    QDataStream in(data);
    qint32 count = 0;
    in >> count;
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

void DavDeadProperties::copy(const QString &from, const QString &to)
{
    write(to, read(from));
}

} // namespace http
