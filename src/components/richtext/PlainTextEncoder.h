#pragma once

#include "PlainTextFormat.h"

#include <QByteArray>
#include <QString>

/*
 * Writes a plain text in a format (see PlainTextFormat): '\n', the paragraph
 * separator and (when the format says so) the line separator become the
 * format's line end, the symbols for NUL become NUL, the byte-order mark
 * goes first. A character the encoding has no bytes for is never written as
 * '?': the answer is no bytes, with the count and the first few of them, so
 * that the caller can ask what to do.
 */
struct EncodedText {
    bool ok = false;
    QByteArray bytes;
    qsizetype unrepresentable = 0;
    QString examples; // up to five of the characters that cannot be written, each once
    QString error;    // an encoding Qt does not know
};

class PlainTextEncoder {
public:
    static EncodedText encode(const QString &text, const PlainTextFormat &format);
};
