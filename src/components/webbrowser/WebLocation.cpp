/*
 * Builds the bytes of a web location file: a fixed XML head, the address with each XML-reserved
 * character written as an entity, and a fixed tail, all encoded as UTF-8.
 */
#include "WebLocation.h"

namespace WebLocation {

QByteArray xml(const QString &address)
{
    QString text;
    text.reserve(address.size() + 256);
    text += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n"
                           "<dict>\n"
                           "\t<key>URL</key>\n"
                           "\t<string>");
    // Each character is copied or escaped on its own: "a&b" becomes "a&amp;b", and a stray control
    // character vanishes.
    for (const QChar c : address) {
        switch (c.unicode()) {
        case '&': text += QLatin1String("&amp;"); break;
        case '<': text += QLatin1String("&lt;"); break;
        case '>': text += QLatin1String("&gt;"); break;
        case '"': text += QLatin1String("&quot;"); break;
        case '\'': text += QLatin1String("&apos;"); break;
        default:
            // Control characters other than tab and line breaks are not XML
            // at all, escaped or not; an address never needs them.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                break;
            text += c;
        }
    }
    text += QStringLiteral("</string>\n</dict>\n</plist>\n");
    // Characters outside Latin-1 leave as multi-byte UTF-8, matching the encoding the head
    // declares.
    return text.toUtf8();
}

} // namespace WebLocation
