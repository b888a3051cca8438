#pragma once

#include <QByteArray>
#include <QHashFunctions>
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

inline size_t qHash(const DavPropertyName &n, size_t seed = 0) { return qHashMulti(seed, n.ns, n.name); }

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

// Bounds on a request body, checked by a linear scan before the body reaches
// the XML reader, whose cost grows with the square of the attributes of one
// element and of the namespace declarations in scope.
constexpr int kMaxDepth = 256;
constexpr int kMaxAttributes = 64; // per element, namespace declarations included
constexpr int kMaxNamespacesInScope = 256;

enum class BodyCheck {
    Ok,
    HasDoctype,
    TooComplex
};
// A document type declaration is refused outright (WebDAV bodies have none,
// and it is where entities come from). Malformed markup is left to the reader.
BodyCheck checkBody(const QByteArray &body);

} // namespace DavXml

} // namespace http
