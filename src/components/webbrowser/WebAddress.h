#pragma once

#include <QString>
#include <QUrl>

// What the address bar makes of typed text: an address when the text reads
// as one (a URL with a known scheme, a host name with a dot, "localhost", an
// IP address, each with an optional port and path), else a web search for
// the text. Empty text gives an empty URL.
namespace WebAddress {

QUrl fromUserInput(const QString &text);
// The search page for `terms`.
QUrl searchUrl(const QString &terms);

} // namespace WebAddress
