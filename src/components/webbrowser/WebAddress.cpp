/*
 * Turns address-bar text into a URL. Text with a known scheme is taken as a URL if it parses, and
 * text containing whitespace becomes a search. Otherwise, a leading host with an optional port and
 * path is accepted when the host is a full IP address, "localhost", or a dotted name whose last
 * label starts with a letter; it then gets http or https prepended. Anything else becomes a
 * search.
 */
#include "WebAddress.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrlQuery>

namespace WebAddress {

QUrl searchUrl(const QString &terms)
{
    QUrl url(QStringLiteral("https://duckduckgo.com/"));
    QUrlQuery query;
    // The terms are percent-encoded before they go into the q item.
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(terms)));
    url.setQuery(query);
    return url;
}

QUrl fromUserInput(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression withScheme(QStringLiteral("^(https?|file|ftp|about|data):"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Text with a scheme prefix that does not parse as valid falls through to the rules below.
    if (withScheme.match(text).hasMatch()) {
        const QUrl url(text, QUrl::TolerantMode);
        if (url.isValid())
            return url;
    }
    // Any whitespace makes the text a search, e.g. "news today".
    if (text.contains(QRegularExpression(QStringLiteral("\\s"))))
        return searchUrl(text);
    // host[:port][/path...]
    static const QRegularExpression hostPart(QStringLiteral("^([^/:?#]+|\\[[0-9a-fA-F:.]+\\])(:\\d{1,5})?([/?#].*)?$"));
    const QRegularExpressionMatch m = hostPart.match(text);
    if (m.hasMatch()) {
        QString host = m.captured(1);
        if (host.startsWith(QLatin1Char('[')))
            host = host.mid(1, host.size() - 2);
        // Only the full forms: "3.14" is a number, not the address 3.0.0.14.
        const bool ip = !QHostAddress(host).isNull() && (host.count(QLatin1Char('.')) == 3 || host.contains(QLatin1Char(':')));
        const bool local = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
        static const QRegularExpression dotted(QStringLiteral("^[\\p{L}\\p{N}-]+(\\.[\\p{L}\\p{N}-]+)+\\.?$"));
        static const QRegularExpression lastLabelLetters(QStringLiteral("\\.\\p{L}[\\p{L}\\p{N}-]*\\.?$"));
        // "example.org" counts as named. "v1.2" does not, because its last label "2" starts with a
        // digit, so it becomes a search.
        const bool named = dotted.match(host).hasMatch() && lastLabelLetters.match(host).hasMatch();
        if (ip || local || named) {
            // Machines on the local network rarely speak TLS.
            const QString scheme = (ip || local) ? QStringLiteral("http://") : QStringLiteral("https://");
            const QUrl url(scheme + text, QUrl::TolerantMode);
            // Falls back to a search when the combined text does not yield a URL with a host.
            if (url.isValid() && !url.host().isEmpty())
                return url;
        }
    }
    return searchUrl(text);
}

} // namespace WebAddress
