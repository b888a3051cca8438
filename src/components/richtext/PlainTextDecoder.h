#pragma once

#include <QByteArray>
#include <QString>

/*
 * Decodes the bytes of a plain-text file: a byte-order mark decides (UTF-8,
 * UTF-16 and UTF-32, either order); otherwise valid UTF-8 is UTF-8 and
 * anything else is read as Windows-1252. Bytes with NULs that no mark
 * explains are refused: they are not text.
 */
struct DecodedText {
    bool ok = false;
    QString text;
    QString encoding; // "UTF-8", "UTF-16", "UTF-32", "Windows-1252"
    QString error;
};

class PlainTextDecoder {
public:
    static DecodedText decode(const QByteArray &bytes);
};
