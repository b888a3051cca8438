// RTF comes from anywhere: reading arbitrary bytes must never crash, hang or
// grow without bound, and what the reader accepts must survive our writer.
//   build-fuzz/bin/fuzz_rtf -max_total_time=600 -dict=tests/fuzz/richtext/rtf.dict
#include "components/richtext/RtfDocumentHead.h"
#include "components/richtext/RtfReader.h"
#include "components/richtext/RtfWriter.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

// The groups the document keeps as read, in order.
static QByteArray keptGroups(const QTextDocument &doc)
{
    QByteArray kept;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QByteArray raw = it.fragment().charFormat().property(RtfProperty::RawGroup).toByteArray();
            for (const QChar c : it.fragment().text()) {
                if (c == QChar::ObjectReplacementCharacter)
                    kept += raw;
            }
        }
    }
    return kept;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static const bool platform = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)platform;

    RtfReadLimits limits;
    limits.maxInputBytes = 1 << 20;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument doc;
    const RtfReadResult result = RtfReader::read(input, &doc, limits);
    if (!result.ok) {
        // A refused file leaves nothing behind and says why.
        if (!doc.isEmpty() || result.error.isEmpty())
            __builtin_trap();
        return 0;
    }
    // The text never outgrows the input: each character comes from at least one byte.
    if (doc.characterCount() > qsizetype(size) + 1)
        __builtin_trap();
    // What we write, we read back with the same text, tables and kept groups
    // (two kept groups side by side may come back as one), and writing that
    // again gives the same file.
    QTextDocument back;
    const QByteArray written = RtfWriter::write(doc);
    const RtfReadResult again = RtfReader::read(written, &back);
    if (!again.ok || back.toRawText().remove(QChar::ObjectReplacementCharacter) !=
                         doc.toRawText().remove(QChar::ObjectReplacementCharacter) ||
        keptGroups(back) != keptGroups(doc) || again.tables != result.tables)
        __builtin_trap();
    if (RtfWriter::write(back) != written)
        __builtin_trap();
    return 0;
}
