#include "PlainTextDecoder.h"

#include "TextCodec.h"

#include <QStringDecoder>

namespace {

DecodedText decodeWith(QStringConverter::Encoding encoding, const QByteArray &bytes, const QString &name)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    DecodedText out;
    out.text = decoder.decode(bytes);
    out.encoding = name;
    if (decoder.hasError() || !QStringView(out.text).isValidUtf16()) {
        out.text.clear();
        out.error = QStringLiteral("The text is not valid %1.").arg(name);
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace

DecodedText PlainTextDecoder::decode(const QByteArray &bytes)
{
    const QStringView utf8(u"UTF-8");
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringConverter::Utf8, bytes.mid(3), utf8.toString());
    if (bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)))
        return decodeWith(QStringConverter::Utf32LE, bytes.mid(4), QStringLiteral("UTF-32"));
    if (bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return decodeWith(QStringConverter::Utf32BE, bytes.mid(4), QStringLiteral("UTF-32"));
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, bytes.mid(2), QStringLiteral("UTF-16"));
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, bytes.mid(2), QStringLiteral("UTF-16"));

    if (bytes.contains('\0')) {
        DecodedText out;
        out.error = QStringLiteral("The file holds binary data, not text.");
        return out;
    }
    DecodedText asUtf8 = decodeWith(QStringConverter::Utf8, bytes, utf8.toString());
    if (asUtf8.ok)
        return asUtf8;
    DecodedText out;
    out.ok = true;
    out.text = TextCodec::decodeWindows1252(bytes);
    out.encoding = QStringLiteral("Windows-1252");
    return out;
}
