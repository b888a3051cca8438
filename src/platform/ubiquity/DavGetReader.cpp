/*
 * Checks a GET answer against what was asked for (an offset, an optional length, an expected ETag
 * and total, a cap) and copies only the wanted bytes into the caller's buffer. The first take(),
 * or complete() when the body was empty, calls decide() once. decide() reads the status and
 * headers and sets a window: m_skip and m_keep select the copied bytes, m_limit is the most the
 * body may hold, and m_exact is the size it must end at. Each piece is then counted and clipped to
 * that window, and complete() checks the final count. A refusal stores its reason here and as the
 * exchange's failure.
 */
#include "DavGetReader.h"

#include <QRegularExpression>

namespace platform {

namespace {
// Bytes of an error answer's body that are read before the transfer is stopped.
constexpr qint64 kErrorBodyRead = 64 * 1024;
} // namespace

DavGetReader::DavGetReader(DavClient::Exchange &exchange, QByteArray *out, qint64 offset, qint64 length,
                           const DavClient::Expect &expect, qint64 cap)
    : m_ex(exchange), m_out(out), m_offset(offset), m_length(length), m_expect(expect), m_cap(cap)
{
}

bool DavGetReader::refuse(const QString &why)
{
    m_problem = why;
    m_ex.failure = why;
    return false;
}

bool DavGetReader::decide()
{
    m_decided = true;
    if (m_ex.status < 200 || m_ex.status >= 300)
        return true; // an error: its text is read a little and dropped
    m_success = true;
    if (!m_expect.etag.isEmpty() && !m_ex.etag.isEmpty() && m_ex.etag != m_expect.etag) {
        m_otherVersion = true; // a newer content took its place: the caller sees the ETag
        m_ex.enough = true;
        return false;
    }
    if (m_ex.contentLength == -2)
        return refuse(QStringLiteral("the server sent a length that is not a size"));
    // A 206 has its own checks. Every other 2xx is taken as the whole file.
    if (m_ex.status == 206)
        return decideRange();
    // The whole body: the server ignored the range, or none was asked.
    const qint64 total = m_expect.total;
    if (total >= 0 && m_ex.contentLength >= 0 && m_ex.contentLength != total)
        return refuse(QStringLiteral("the server sent %1 bytes for a file listed at %2 bytes")
                          .arg(m_ex.contentLength)
                          .arg(total));
    // A whole-file body starts at byte 0, so the bytes before the offset are read and skipped.
    m_skip = m_offset;
    if (m_length < 0) {
        // Example: total 1000 and offset 200 give most = 800, so bytes 200 to 999 are kept and the
        // body must be exactly 1000 bytes. With no total, at most m_cap bytes past the offset are
        // kept.
        const qint64 most = total >= 0 ? total - m_offset : m_cap;
        if (most > m_cap || (m_ex.contentLength >= 0 && m_ex.contentLength - m_offset > m_cap))
            return refuse(QStringLiteral("the answer is longer than %1 bytes").arg(m_cap));
        m_keep = most;
        m_limit = m_offset + most;
        m_exact = total >= 0 ? total : m_ex.contentLength;
    } else if (total >= 0 && m_offset + m_length >= total) {
        m_keep = m_length;
        m_limit = m_exact = total; // up to the end: read it all, nothing beyond
    } else {
        // m_limit stays -1 here, so take() stops the transfer once offset+length bytes have come.
        m_keep = m_length; // a piece before the end: stop once it came
    }
    return true;
}

bool DavGetReader::decideRange()
{
    // A partial answer to a request for the whole file from its start is refused.
    if (m_offset <= 0 && m_length < 0)
        return refuse(QStringLiteral("the server answered a range that was not asked for"));
    static const QRegularExpression re(QStringLiteral("^bytes\\s+(\\d{1,18})-(\\d{1,18})/(\\d{1,18}|\\*)$"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(m_ex.contentRange));
    const qint64 first = m.captured(1).toLongLong(), last = m.captured(2).toLongLong();
    const bool totalKnown = m.hasMatch() && m.captured(3) != QLatin1String("*");
    const qint64 total = totalKnown ? m.captured(3).toLongLong() : -1;
    // Example: offset 100 and length 50 accept "bytes 100-149/1000" and the shorter "bytes
    // 100-120/1000". They refuse "bytes 90-149/1000" and "bytes 100-160/1000". A known total must
    // also lie beyond the last byte.
    if (!m.hasMatch() || first != m_offset || last < first || (m_length >= 0 && last > m_offset + m_length - 1) ||
        (totalKnown && last >= total))
        return refuse(QStringLiteral("the server answered the range \"%1\" for bytes %2-%3")
                          .arg(QString::fromLatin1(m_ex.contentRange.left(100)))
                          .arg(m_offset)
                          .arg(m_length >= 0 ? QString::number(m_offset + m_length - 1) : QString()));
    if (m_expect.total >= 0 && ((totalKnown && total != m_expect.total) || last >= m_expect.total))
        return refuse(QStringLiteral("the file is %1 bytes on the server but was listed at %2 bytes")
                          .arg(totalKnown ? total : last + 1)
                          .arg(m_expect.total));
    // A 206 body begins at the range's first byte, so m_skip stays 0 and all last-first+1 bytes
    // are expected and kept.
    m_exact = m_limit = m_keep = last - first + 1;
    if (m_ex.contentLength >= 0 && m_ex.contentLength != m_exact)
        return refuse(QStringLiteral("the server sent %1 bytes for a range of %2").arg(m_ex.contentLength).arg(m_exact));
    return true;
}

bool DavGetReader::take(const char *data, qsizetype size)
{
    if (!m_decided && !decide())
        return false;
    if (m_otherVersion)
        return false;
    const qint64 at = m_received;
    m_received += size;
    if (!m_success) {
        // An error body is counted, not kept. Reading stops once more than kErrorBodyRead bytes
        // have come.
        m_ex.enough = m_received > kErrorBodyRead;
        return !m_ex.enough;
    }
    if (m_limit >= 0 && m_received > m_limit)
        return refuse(QStringLiteral("the server sent more than the %1 bytes it announced").arg(m_limit));
    // Clips this piece to the range from m_skip to m_skip+m_keep. Example: skip 200, keep 800 and
    // a first piece of 512 bytes give from = 200 and to = 512, so 312 bytes are appended starting
    // at data+200.
    const qint64 from = std::max(at, m_skip), to = std::min(m_received, m_skip + m_keep);
    if (to > from)
        m_out->append(data + (from - at), qsizetype(to - from));
    if (m_limit < 0 && m_received >= m_skip + m_keep) {
        m_ex.enough = true; // the piece asked for came; the rest of the body is not needed
        return false;
    }
    return true;
}

bool DavGetReader::complete()
{
    // An empty body never reached take(), so the decision is made here. A refusal returns false,
    // while another ETag still counts as complete.
    if (!m_decided && !decide())
        return m_otherVersion;
    if (m_otherVersion || !m_success)
        return true;
    if (m_exact >= 0 && m_received != m_exact)
        return refuse(QStringLiteral("the server sent %1 bytes where %2 were announced").arg(m_received).arg(m_exact));
    // Without a limit, a short body is refused only when a listed size says more was due. With no
    // listed size, the file may simply end before offset+length.
    if (m_limit < 0 && m_received < m_skip + m_keep && m_expect.total >= 0)
        return refuse(QStringLiteral("the server sent %1 bytes for a file listed at %2 bytes")
                          .arg(m_received)
                          .arg(m_expect.total));
    return true;
}

} // namespace platform
