#pragma once

#include "PlainTextFormat.h"

#include <QByteArray>
#include <QString>

/*
 * Decodes the bytes of a plain-text file and finds how to write it back.
 *
 * The encoding, in this order: a byte-order mark decides (UTF-8, UTF-16 and
 * UTF-32, either order); UTF-16 without a mark shows in its NULs on one side
 * of each pair; binary content is refused; valid UTF-8 (ASCII included) is
 * UTF-8, and so is a text of many UTF-8 letters with a few broken bytes;
 * plain East Asian, Western and Russian texts are settled by rules (see
 * EastAsianEncodings and CodePageEncodings); for the rest ICU's detector
 * proposes encodings with its confidence, and each is tried: one that
 * decodes every byte and encodes back to the same bytes, reading as
 * plausible text (see TextPlausibility), wins on confidence less
 * implausibility. Western text with no C1 bytes is Windows-1252 (the
 * superset of ISO-8859-1), or ISO-8859-15 when its bytes read as letters
 * there and as signs in the other.
 *
 * The text comes with '\n' line ends; the dominant line end of the file
 * (CRLF, CR or LF) is kept in the format. A NUL byte shows as SYMBOL FOR NULL
 * (U+2400) unless the file already holds that symbol, then as a replacement
 * mark. Bytes no candidate decodes show as replacement marks (U+FFFD) and are
 * counted: such a text is not what the file holds.
 */
struct DecodedText {
    bool ok = false;
    QString text;
    PlainTextFormat format;
    // Byte sequences shown as a replacement mark: saving over the file
    // changes them.
    qsizetype invalidSequences = 0;
    QString error;

    bool isLossless() const { return ok && invalidSequences == 0; }
};

class PlainTextDecoder {
public:
    // Larger files have their candidates tried on their first this many bytes.
    static constexpr qsizetype TrialBytes = 64 * 1024;

    static DecodedText decode(const QByteArray &bytes);
    // In a given encoding (its byte-order mark skipped when the bytes start
    // with it). Binary content is still refused.
    static DecodedText decodeAs(const QByteArray &bytes, const QString &encoding);
};
