#include "PlainTextEncoder.h"

#include "TextEncodings.h"

#include <QHash>
#include <QStringEncoder>

namespace {

using Flag = QStringConverter::Flag;

// Lines end the way the format says; marks go back to NULs.
QString laidOut(const QString &text, const PlainTextFormat &format)
{
    QString out = text;
    out.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (format.lineSeparatorIsBreak)
        out.replace(QChar::LineSeparator, QLatin1Char('\n'));
    if (format.nulMarks)
        out.replace(QChar(NulMark), QChar(0));
    if (format.lineEnding != LineEnding::Lf)
        out.replace(QLatin1Char('\n'), TextEncodings::lineEndingText(format.lineEnding));
    return out;
}

// The characters of `text` that `encoding` cannot write.
void findUnrepresentable(const QString &text, const QByteArray &encoding, EncodedText *out)
{
    const bool wide = TextEncodings::isWide(QString::fromLatin1(encoding));
    QHash<char32_t, bool> verdicts; // true: it can be written
    int listed = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype start = i;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        const QStringView one = QStringView(text).sliced(start, i - start + 1);
        if (one.size() == 1 && one.front().unicode() < 0x80 && !wide)
            continue; // ASCII is in every code page offered
        const char32_t c = one.size() == 2 ? QChar::surrogateToUcs4(one[0], one[1]) : one[0].unicode();
        auto verdict = verdicts.find(c);
        if (verdict == verdicts.end()) {
            // A new encoder for each: an error stays with an encoder of
            // ICU's even after resetState().
            QStringEncoder probe(encoding.constData(), Flag::Stateless);
            (void)QByteArray(probe.encode(one));
            verdict = verdicts.insert(c, !probe.hasError());
            if (!*verdict && ++listed <= 5)
                out->examples += one;
        }
        if (!*verdict)
            ++out->unrepresentable;
    }
}

} // namespace

EncodedText PlainTextEncoder::encode(const QString &text, const PlainTextFormat &format)
{
    EncodedText out;
    const QByteArray name = format.encoding.toLatin1();
    QStringEncoder encoder(name.constData(), Flag::Stateless);
    if (!encoder.isValid()) {
        out.error = QStringLiteral("The encoding %1 is not available.").arg(format.encoding);
        return out;
    }
    const QString laid = laidOut(text, format);
    QByteArray bytes = encoder.encode(laid);
    if (encoder.hasError()) {
        findUnrepresentable(laid, name, &out);
        if (out.unrepresentable == 0) // a lone surrogate, say
            out.unrepresentable = 1;
        return out;
    }
    if (format.byteOrderMark)
        bytes.prepend(TextEncodings::byteOrderMark(format.encoding));
    out.ok = true;
    out.bytes = std::move(bytes);
    return out;
}
