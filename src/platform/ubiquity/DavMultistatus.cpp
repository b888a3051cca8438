/*
 * Parses a WebDAV multistatus answer as it arrives, using a namespace-aware QXmlStreamReader.
 * feed() appends bytes, and parse() reads every token already complete, treating a premature end
 * as "wait for more". finish() then requires that the document actually ended. startElement() and
 * endElement() track three things for DAV: elements: being inside a response, being inside a
 * propstat, and which value's text is being captured. From these they build one DavEntry at a
 * time. A propstat's properties are merged into the entry only when its status is 2xx. When the
 * response ends, its href goes through the path callback and the entry goes to the sink. The first
 * failure is kept, and every later call returns false.
 */
#include "DavMultistatus.h"

#include "DavClient.h"

namespace platform {

namespace {

const QString kDav = QStringLiteral("DAV:");

QDateTime httpDate(const QString &text)
{
    // A date that does not parse stays an invalid QDateTime, which endElement() treats as absent.
    QDateTime d = QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
    return d.isValid() ? d.toUTC() : d;
}

// A decimal size; -1 for anything else (a sign, a fraction, a number past 2^63).
qint64 sizeOf(const QString &text)
{
    const QString t = text.trimmed();
    // 19 digits can hold every qint64 but also larger values such as 9999999999999999999, and the
    // ok flag of toLongLong rejects those.
    if (t.isEmpty() || t.size() > 19)
        return -1;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? n : -1;
}

// "HTTP/1.1 200 OK" -> "200"
QString statusCode(const QString &line) { return line.trimmed().section(QLatin1Char(' '), 1, 1); }

} // namespace

DavMultistatus::DavMultistatus(PathOf pathOf, Sink sink, const Limits &limits)
    : m_pathOf(std::move(pathOf)), m_sink(std::move(sink)), m_limits(limits)
{
    // Namespace processing makes namespaceUri() read "DAV:" whatever prefix the server chose, and
    // every element check depends on that.
    m_xml.setNamespaceProcessing(true);
}

bool DavMultistatus::fail(const QString &why)
{
    // Only the first reason is kept.
    if (m_error.isEmpty())
        m_error = why;
    return false;
}

bool DavMultistatus::feed(const char *data, qsizetype size)
{
    if (!m_error.isEmpty())
        return false;
    if (size <= 0)
        return true;
    m_xml.addData(QByteArray(data, size));
    // Counts bytes fed since the reader last returned a token. parse() resets the count on each
    // token, so whatever remains afterwards is the size of an unfinished token.
    m_sinceToken += size;
    if (!parse())
        return false;
    if (m_sinceToken > m_limits.maxTokenBytes)
        return fail(QStringLiteral("one piece of the listing is longer than %1 bytes").arg(m_limits.maxTokenBytes));
    return true;
}

bool DavMultistatus::finish()
{
    if (!m_error.isEmpty())
        return false;
    // Reads any tokens left from the last feed before deciding whether the document ended.
    if (!parse())
        return false;
    if (!m_done)
        return fail(m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError || !m_sawRoot
                        ? QStringLiteral("the listing ended before its last element")
                        : QStringLiteral("the listing is not well-formed XML (%1)").arg(m_xml.errorString()));
    return true;
}

bool DavMultistatus::parse()
{
    while (!m_done) {
        const QXmlStreamReader::TokenType t = m_xml.readNext();
        if (m_xml.hasError()) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                return true; // more bytes will come
            return fail(QStringLiteral("the listing is not well-formed XML (%1)").arg(m_xml.errorString()));
        }
        m_sinceToken = 0;
        switch (t) {
        case QXmlStreamReader::DTD:
            // A document type declaration is refused outright rather than skipped.
            return fail(QStringLiteral("the listing carries a document type declaration"));
        case QXmlStreamReader::StartElement:
            // Depth counts start elements of every namespace and drops on each end element.
            if (++m_depth > m_limits.maxDepth)
                return fail(QStringLiteral("the listing nests more than %1 elements deep").arg(m_limits.maxDepth));
            if (!m_sawRoot) {
                m_sawRoot = true;
                // Only the first element is checked, and it must be DAV:multistatus.
                if (m_xml.namespaceUri() != kDav || m_xml.name() != u"multistatus")
                    return fail(QStringLiteral("the answer is not a multistatus listing"));
            }
            startElement();
            break;
        case QXmlStreamReader::Characters:
            // Text is kept only while a value is captured, and maxText bounds all of its pieces
            // together.
            if (m_capture != Capture::None) {
                if (m_text.size() + m_xml.text().size() > m_limits.maxText)
                    return fail(QStringLiteral("a value in the listing is longer than %1 characters").arg(m_limits.maxText));
                m_text += m_xml.text();
            }
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            if (!endElement())
                return false;
            break;
        case QXmlStreamReader::EndDocument:
            m_done = true;
            break;
        default:
            break;
        }
    }
    return true;
}

void DavMultistatus::startElement()
{
    if (m_xml.namespaceUri() != kDav)
        return;
    const QStringView n = m_xml.name();
    // Starting a capture clears any text left from before.
    auto capture = [&](Capture c) {
        m_capture = c;
        m_text.clear();
    };
    // A sync-token outside any response is the report's new token.
    if (n == u"sync-token" && !m_inResponse) {
        capture(Capture::SyncToken);
    } else if (n == u"response") {
        m_inResponse = true;
        m_entry = DavEntry{};
        m_hrefText.clear();
    } else if (!m_inResponse) {
        return;
    } else if (n == u"href" && !m_inPropstat) {
        capture(Capture::Href);
    } else if (n == u"propstat") {
        m_props = DavEntry{};
        m_okProps = false;
        m_inPropstat = true;
    } else if (n == u"collection") {
        // This element has no text; its presence alone sets the flag.
        m_props.isCollection = true;
    } else if (n == u"getetag") {
        capture(Capture::Etag);
    } else if (n == u"getcontentlength") {
        capture(Capture::Length);
    } else if (n == u"getlastmodified") {
        capture(Capture::Modified);
    } else if (n == u"creationdate") {
        capture(Capture::Created);
    } else if (n == u"status") {
        // A status inside a propstat judges that propstat's properties. One directly in the
        // response judges the member itself.
        capture(Capture::Status);
    }
}

bool DavMultistatus::endElement()
{
    if (m_xml.namespaceUri() != kDav)
        return true;
    const QStringView n = m_xml.name();
    // While a value is captured, the next DAV: end tag closes it whatever its name. End tags of
    // other namespaces return early above.
    if (m_capture != Capture::None) {
        const Capture c = std::exchange(m_capture, Capture::None);
        switch (c) {
        case Capture::SyncToken: m_syncToken = m_text.trimmed(); break;
        case Capture::Href: m_hrefText = m_text; break;
        case Capture::Etag: m_props.etag = DavClient::normaliseEtag(m_text); break;
        case Capture::Length: m_props.size = sizeOf(m_text); break;
        case Capture::Modified: m_props.modified = httpDate(m_text); break;
        case Capture::Created: m_props.created = QDateTime::fromString(m_text.trimmed(), Qt::ISODate).toUTC(); break;
        case Capture::Status:
            if (m_inPropstat)
                m_okProps = statusCode(m_text).startsWith(QLatin1Char('2'));
            else
                m_entry.removed = statusCode(m_text) == QLatin1String("404"); // a member that went away
            break;
        case Capture::None: break;
        }
        m_text.clear();
        return true;
    }
    // A propstat whose status is not 2xx, such as 404 for properties the server lacks, leaves the
    // entry unchanged.
    if (n == u"propstat" && m_inPropstat) {
        m_inPropstat = false;
        if (!m_okProps)
            return true;
        m_entry.isCollection = m_entry.isCollection || m_props.isCollection;
        if (!m_props.etag.isEmpty())
            m_entry.etag = m_props.etag;
        // A size of 0 does not replace the entry's size, but -1 does, so an unreadable length
        // stays unreadable.
        if (m_props.size)
            m_entry.size = m_props.size;
        if (m_props.modified.isValid())
            m_entry.modified = m_props.modified;
        if (m_props.created.isValid())
            m_entry.created = m_props.created;
    } else if (n == u"response" && m_inResponse) {
        m_inResponse = false;
        // Counted before the path check, so foreign responses also count toward maxEntries.
        if (++m_entries > m_limits.maxEntries)
            return fail(QStringLiteral("the listing holds more than %1 entries").arg(m_limits.maxEntries));
        const QString path = m_pathOf(m_hrefText.trimmed());
        if (path.isNull()) {
            ++m_foreign; // another host, scheme or place: not an item of this share
            return true;
        }
        m_entry.href = path;
        if (!m_sink(m_entry))
            return fail(QStringLiteral("stopped"));
    }
    return true;
}

} // namespace platform
