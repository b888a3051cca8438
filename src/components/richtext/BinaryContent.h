#pragma once

#include <QByteArrayView>
#include <QString>

/*
 * Tells bytes that are not text: a file that starts with the signature of a
 * known binary format (executables, archives, pictures, media, documents of
 * office programs, databases), or whose control bytes (NUL and the other C0
 * controls but tab, line and page ends and escape) are more than a tenth of
 * it. A few NULs in a text do not make it binary.
 */
class BinaryContent {
public:
    // Control bytes may be up to this share of a text, in percent.
    static constexpr int MaxControlPercent = 10;

    // Why the bytes are not text ("a ZIP archive", ...); empty when they may be.
    static QString reason(QByteArrayView bytes);
    // The control bytes of `bytes` (see above).
    static qsizetype controlBytes(QByteArrayView bytes);
};
