#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QXmlStreamReader;

namespace http {

// A property name: namespace URI and local name.
struct DavPropertyName {
    QString ns;
    QString name;
    bool operator==(const DavPropertyName &o) const { return ns == o.ns && name == o.name; }
};

struct DavProperty {
    DavPropertyName name;
    QString valueXml; // self-contained XML content (text and elements)
};

// Reading request bodies and writing response bodies of WebDAV.
namespace DavXml {

// With the reader on a start element, reads through its end and answers its
// content as XML in which every element declares its own namespace, so the
// text can be stored and replayed anywhere. Answers false on malformed input.
bool captureContent(QXmlStreamReader &reader, QString *out);

// The opening tag of a property element for output; `close` gives the
// matching end tag. Elements of the DAV: namespace use the "D" prefix.
QString openTag(const DavPropertyName &name, bool empty = false);
QString closeTag(const DavPropertyName &name);

// Rejects namespace declarations that bind a prefix to the empty name.
bool namespacesValid(const QXmlStreamReader &reader);

} // namespace DavXml

} // namespace http
