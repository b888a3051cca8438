#pragma once

#include "PlainTextFormat.h"

#include <QList>
#include <QString>

/*
 * The encodings the plain-text editor offers and reads: their names (as Qt's
 * converters know them), the names people know them by, and the line ends.
 */
class TextEncodings {
public:
    struct Entry {
        QString name;  // "Shift_JIS"
        QString label; // "Japanese (Shift_JIS)"
    };

    // The encodings offered for a choice, most used first within each script.
    static QList<Entry> offered();
    // "Japanese (Shift_JIS)"; for an encoding not in the table, its name.
    static QString label(const QString &name);
    // The name as people write it: "Windows-1252" for "windows-1252".
    static QString displayName(const QString &name);
    // Qt (through ICU) can decode and encode it.
    static bool isSupported(const QString &name);
    // Unicode encodings represent every character.
    static bool isUnicode(const QString &name);
    // UTF-16 or UTF-32: the ASCII letters are not single bytes.
    static bool isWide(const QString &name);
    // The byte-order mark the encoding starts with when it has one.
    static QByteArray byteOrderMark(const QString &name);

    // "Windows (CRLF)" and the like, and the characters themselves.
    static QString lineEndingLabel(LineEnding ending);
    static QString lineEndingShortName(LineEnding ending);
    static QString lineEndingText(LineEnding ending);
};
