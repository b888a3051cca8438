/*
 * Parses WebDAV request XML and writes WebDAV response tags. checkBody scans the raw bytes with no
 * parser at all: it refuses any "<!" declaration other than comments and CDATA, and it bounds
 * nesting, attributes per tag and the namespace declarations in scope. captureContent later copies
 * one element's content from a QXmlStreamReader into markup that stands on its own.
 * namespacesValid checks the declarations on the reader's current token. openTag and closeTag
 * share one three-way choice of prefix, so a tag pair always matches.
 */
#include "DavXml.h"

#include "HttpMessage.h"

#include <QXmlStreamReader>

#include <cstring>
#include <vector>

namespace http {
namespace DavXml {

// depth counts elements opened inside the one being captured. The first EndElement seen at depth
// zero closes that outer element, so the text built so far becomes *out. If the reader reaches its
// end first, including after a parse error, the function answers false and leaves *out untouched.
bool captureContent(QXmlStreamReader &reader, QString *out)
{
    QString text;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            text += QLatin1Char('<') + reader.name().toString();
            // Every start tag redeclares its default namespace, even when that namespace is empty
            // (xmlns=""), so the fragment keeps its meaning under any parent it is replayed into.
            text += QStringLiteral(" xmlns=\"") + escapeMarkup(reader.namespaceUri().toString()) + QLatin1Char('"');
            int n = 0;
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                if (a.namespaceUri().isEmpty()) {
                    text += QLatin1Char(' ') + a.name().toString() + QStringLiteral("=\"") +
                        escapeMarkup(a.value().toString()) + QLatin1Char('"');
                } else {
                    // Namespaced attributes get fresh prefixes, numbered per element and declared
                    // on the same tag. For example, two such attributes x and y become
                    // xmlns:a0=... a0:x=... xmlns:a1=... a1:y=....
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
            // End tags carry no prefix because the matching start tag bound its namespace as the
            // default.
            text += QStringLiteral("</") + reader.name().toString() + QLatin1Char('>');
            break;
        // reader.text() is already unescaped, so it is escaped again. Comments and processing
        // instructions fall to the default case and are dropped.
        case QXmlStreamReader::Characters: text += escapeMarkup(reader.text().toString()); break;
        default: break;
        }
    }
    return false;
}

// For example, {ns "urn:x", name "color"} with empty set gives <P:color xmlns:P="urn:x"/>. DAV:
// names use a D prefix that this tag does not declare, so an enclosing element of the output must
// bind it.
QString openTag(const DavPropertyName &name, bool empty)
{
    const QString end = empty ? QStringLiteral("/>") : QStringLiteral(">");
    if (name.ns == QLatin1String("DAV:"))
        return QStringLiteral("<D:") + name.name + end;
    if (name.ns.isEmpty())
        return QLatin1Char('<') + name.name + QStringLiteral(" xmlns=\"\"") + end;
    return QStringLiteral("<P:") + name.name + QStringLiteral(" xmlns:P=\"") + escapeMarkup(name.ns) +
        QLatin1Char('"') + end;
}

QString closeTag(const DavPropertyName &name)
{
    if (name.ns == QLatin1String("DAV:"))
        return QStringLiteral("</D:") + name.name + QLatin1Char('>');
    if (name.ns.isEmpty())
        return QStringLiteral("</") + name.name + QLatin1Char('>');
    return QStringLiteral("</P:") + name.name + QLatin1Char('>');
}

// Only declarations on the reader's current token are inspected. xmlns:p="" fails, while a default
// xmlns="" passes.
bool namespacesValid(const QXmlStreamReader &reader)
{
    for (const QXmlStreamNamespaceDeclaration &d : reader.namespaceDeclarations())
        if (!d.prefix().isEmpty() && d.namespaceUri().isEmpty())
            return false;
    return true;
}

BodyCheck checkBody(const QByteArray &body)
{
    const char *p = body.constData();
    const char *const end = p + body.size();
    // Moves p just past the next occurrence of terminator, or to end when there is none. An
    // unterminated comment or CDATA section therefore ends the scan with Ok.
    auto skipPast = [&](const char *terminator) {
        const QByteArrayView rest(p, end - p);
        const qsizetype at = rest.indexOf(QByteArrayView(terminator));
        p = at < 0 ? end : p + at + qstrlen(terminator);
    };
    // The stack's size is the current nesting depth, and inScope is the sum of its entries.
    std::vector<int> declaredAt; // namespace declarations of each open element
    int inScope = 0;
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!p)
            break;
        const QByteArrayView rest(p, end - p);
        // Comments and CDATA are tested before the general "<!" case, so only other declarations
        // such as DOCTYPE answer HasDoctype, and any '<' inside them is skipped.
        if (rest.startsWith("<!--")) {
            skipPast("-->");
        } else if (rest.startsWith("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.startsWith("<!")) {
            return BodyCheck::HasDoctype;
        } else if (rest.startsWith("<?")) {
            skipPast("?>");
        } else if (rest.startsWith("</")) {
            // An end tag with nothing open is ignored here and left for the reader to reject.
            if (!declaredAt.empty()) {
                inScope -= declaredAt.back();
                declaredAt.pop_back();
            }
            skipPast(">");
        } else {
            // A start tag: attributes are counted by their '=' outside quotes.
            int attributes = 0, namespaces = 0;
            char quote = 0;
            const char *q = p + 1;
            // The tag ends at the first '>' outside quotes, so a '>' inside an attribute value
            // does not end it.
            for (; q < end; ++q) {
                const char c = *q;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++attributes;
                    // The name before '=' (spaces allowed around it).
                    const char *n = q;
                    // The scan walks back over whitespace and then over the name. For example, in
                    // <a xmlns:d = "DAV:"> it finds xmlns:d and counts a namespace declaration.
                    // The n > p bound keeps the walk inside this tag.
                    while (n > p && (n[-1] == ' ' || n[-1] == '\t' || n[-1] == '\n' || n[-1] == '\r'))
                        --n;
                    const char *nameEnd = n;
                    while (n > p && !(n[-1] == ' ' || n[-1] == '\t' || n[-1] == '\n' || n[-1] == '\r'))
                        --n;
                    const QByteArrayView name(n, nameEnd - n);
                    if (name == "xmlns" || name.startsWith("xmlns:"))
                        ++namespaces;
                } else if (c == '>') {
                    break;
                }
            }
            if (attributes > kMaxAttributes)
                return BodyCheck::TooComplex;
            // A self-closing element opens no scope, so its declarations are not pushed. A tag cut
            // off by the end of the body counts as open.
            const bool selfClosing = q < end && q[-1] == '/';
            if (!selfClosing) {
                declaredAt.push_back(namespaces);
                inScope += namespaces;
                // Checked after the push, so the 257th open element or the 257th declaration in
                // scope fails.
                if (declaredAt.size() > size_t(kMaxDepth) || inScope > kMaxNamespacesInScope)
                    return BodyCheck::TooComplex;
            }
            p = q < end ? q + 1 : end;
        }
    }
    return BodyCheck::Ok;
}

} // namespace DavXml

} // namespace http
