#include "DavXml.h"

#include "HttpMessage.h"

#include <QXmlStreamReader>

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

} // namespace http
