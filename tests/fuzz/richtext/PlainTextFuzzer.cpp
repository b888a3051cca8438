// Plain text comes from anywhere: decoding arbitrary bytes must never crash
// or hang, a refusal says why, and UTF-8 read without loss is written back to
// the same bytes.
//   build-fuzz/bin/fuzz_plain_text -max_total_time=600
#include "components/richtext/PlainTextDecoder.h"
#include "components/richtext/PlainTextEncoder.h"

#include <cstddef>
#include <cstdint>

// The line ends of `text` are all of one kind (so none is rewritten).
static bool oneKindOfLineEnd(const QString &text)
{
    const qsizetype crlf = text.count(QLatin1String("\r\n"));
    const qsizetype cr = text.count(QLatin1Char('\r')) - crlf;
    const qsizetype lf = text.count(QLatin1Char('\n')) - crlf;
    return int(crlf > 0) + int(cr > 0) + int(lf > 0) <= 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const DecodedText decoded = PlainTextDecoder::decode(input);
    if (!decoded.ok) {
        if (decoded.error.isEmpty() || !decoded.text.isEmpty())
            __builtin_trap();
        return 0;
    }
    // No encoding makes more than one UTF-16 unit of a byte.
    if (decoded.text.size() > qsizetype(size))
        __builtin_trap();
    // What was read whole is written back whole: UTF-8 with one kind of line
    // end (a mixed file gets the dominant one) and no paragraph separator
    // (the editor makes it a line end).
    if (!decoded.isLossless() || decoded.format.encoding != QLatin1String("UTF-8")
        || !oneKindOfLineEnd(QString::fromUtf8(input)) || decoded.text.contains(QChar::ParagraphSeparator))
        return 0;
    const EncodedText back = PlainTextEncoder::encode(decoded.text, decoded.format);
    if (!back.ok || back.bytes != input)
        __builtin_trap();
    return 0;
}
