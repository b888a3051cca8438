#pragma once

#include <QDateTime>
#include <QString>
#include <QXmlStreamReader>

#include <functional>

namespace platform {

// What a WebDAV server said about one resource in a PROPFIND answer.
struct DavEntry {
    QString href; // decoded path on the server, without a trailing slash
    bool isCollection = false;
    QString etag;  // without W/ and without quotes
    qint64 size = 0; // -1 when the server gave something that is not a size
    QDateTime modified;
    QDateTime created;
    bool removed = false; // a sync report's member that no longer exists
};

/*
 * Reads a multistatus answer (PROPFIND, sync-collection REPORT) as it
 * arrives: bytes go in with feed() in pieces of any size, entries come out
 * one at a time through the callback, and nothing but the entry being read
 * is kept. An answer that breaks a limit, is not a multistatus document, or
 * ends before its last element is refused with a reason; a truncated listing
 * is never taken as a complete one (its missing members would read as
 * deleted).
 */
class DavMultistatus {
public:
    struct Limits {
        qsizetype maxText = 16 * 1024;         // characters of one value (href, ETag, date, status)
        qint64 maxTokenBytes = 1024 * 1024;    // bytes of one piece of XML (a comment, a run of text)
        qint64 maxEntries = 2'000'000;         // responses in one answer
        int maxDepth = 64;                     // elements nested in one another
    };
    // The item path of an href; null when it is not a resource of the share.
    using PathOf = std::function<QString(const QString &href)>;
    // Answers false to stop reading (the answer is then refused as "stopped").
    using Sink = std::function<bool(const DavEntry &entry)>;

    DavMultistatus(PathOf pathOf, Sink sink, const Limits &limits);
    DavMultistatus(PathOf pathOf, Sink sink) : DavMultistatus(std::move(pathOf), std::move(sink), Limits{}) {}

    // False once the answer is refused (see error()).
    bool feed(const char *data, qsizetype size);
    // After the last byte: false when the answer is incomplete or was refused.
    bool finish();

    QString error() const { return m_error; }
    QString syncToken() const { return m_syncToken; }
    qint64 entries() const { return m_entries; }
    // Responses whose href lay outside the share (another host, scheme or path).
    qint64 foreign() const { return m_foreign; }

private:
    enum class Capture {
        None,
        Href,
        Status,
        Etag,
        Length,
        Modified,
        Created,
        SyncToken
    };
    bool parse();
    bool fail(const QString &why);
    void startElement();
    bool endElement();

    PathOf m_pathOf;
    Sink m_sink;
    Limits m_limits;
    QXmlStreamReader m_xml;
    QString m_error;
    QString m_syncToken;
    qint64 m_entries = 0;
    qint64 m_foreign = 0;
    qint64 m_sinceToken = 0; // bytes fed since the reader last completed a piece
    int m_depth = 0;
    bool m_sawRoot = false;
    bool m_done = false;

    bool m_inResponse = false;
    bool m_inPropstat = false;
    bool m_okProps = false;
    DavEntry m_entry;
    DavEntry m_props;
    QString m_hrefText;
    Capture m_capture = Capture::None;
    QString m_text;
};

} // namespace platform
