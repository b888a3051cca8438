/*
 * Two tables pair encoding names with labels. kOffered lists what the choice shows, in its order,
 * and kOthers only supplies labels for encodings met in files. offered filters the first table
 * through isSupported, whose answers are cached behind a mutex so any thread may ask. The other
 * functions are plain lookups on names and line endings.
 */
#include "TextEncodings.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// name is the spelling Qt's converters accept; label is the text shown to people.
struct Known {
    const char *name;
    const char *label;
};

// Kept short enough to fit one sheet on a pad with a row to spare: the
// encoding a file was read in is added when it is not here. ISO-8859-1 is
// not: Windows-1252 reads its texts alike and saves more characters.
constexpr Known kOffered[] = {
    {"UTF-8", "Unicode (UTF-8)"},
    {"UTF-16LE", "Unicode (UTF-16LE)"},
    {"UTF-16BE", "Unicode (UTF-16BE)"},
    {"windows-1252", "Western (Windows-1252)"},
    {"ISO-8859-15", "Western (ISO-8859-15)"},
    {"windows-1250", "Central European (Windows-1250)"},
    {"windows-1251", "Cyrillic (Windows-1251)"},
    {"KOI8-R", "Cyrillic (KOI8-R)"},
    {"windows-1253", "Greek (Windows-1253)"},
    {"Shift_JIS", "Japanese (Shift_JIS)"},
    {"EUC-JP", "Japanese (EUC-JP)"},
    {"EUC-KR", "Korean (EUC-KR)"},
    {"GB18030", "Chinese, Simplified (GB18030)"},
    {"Big5", "Chinese, Traditional (Big5)"},
};

// Only label reads this table; these encodings are never offered.
constexpr Known kOthers[] = {
    {"ISO-8859-1", "Western (ISO-8859-1)"},
    {"UTF-32LE", "Unicode (UTF-32LE)"},
    {"UTF-32BE", "Unicode (UTF-32BE)"},
    {"ISO-8859-2", "Central European (ISO-8859-2)"},
    {"ISO-8859-5", "Cyrillic (ISO-8859-5)"},
    {"IBM866", "Cyrillic (DOS 866)"},
    {"ISO-8859-7", "Greek (ISO-8859-7)"},
    {"windows-1254", "Turkish (Windows-1254)"},
    {"ISO-8859-9", "Turkish (ISO-8859-9)"},
    {"windows-1255", "Hebrew (Windows-1255)"},
    {"ISO-8859-8", "Hebrew (ISO-8859-8)"},
    {"windows-1256", "Arabic (Windows-1256)"},
    {"ISO-8859-6", "Arabic (ISO-8859-6)"},
    {"ISO-2022-JP", "Japanese (ISO-2022-JP)"},
};

} // namespace

QList<TextEncodings::Entry> TextEncodings::offered()
{
    QList<Entry> out;
    // Table order is kept, and encodings the Qt build cannot convert are dropped without notice.
    for (const Known &k : kOffered) {
        if (isSupported(QLatin1String(k.name)))
            out.append({QLatin1String(k.name), QLatin1String(k.label)});
    }
    return out;
}

QString TextEncodings::label(const QString &name)
{
    // The match ignores case, so "utf-8" still gets its label.
    const auto find = [&name](const auto &table) -> const Known * {
        for (const Known &k : table) {
            if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
                return &k;
        }
        return nullptr;
    };
    const Known *known = find(kOffered);
    if (!known)
        known = find(kOthers);
    return known ? QLatin1String(known->label) : name;
}

QString TextEncodings::displayName(const QString &name)
{
    // The prefix test is case-sensitive: "windows-1251" becomes "Windows-1251", and any other
    // spelling comes back unchanged.
    if (name.startsWith(QLatin1String("windows-")))
        return QLatin1String("Windows-") + name.mid(8);
    return name;
}

bool TextEncodings::isSupported(const QString &name)
{
    // Opening a converter looks up ICU's alias table: remember the answers.
    static QMutex mutex;
    static QHash<QString, bool> known;
    // The lock is held across the converter test as well, so each name is tested once even when
    // threads ask together.
    const QMutexLocker lock(&mutex);
    const auto it = known.constFind(name);
    if (it != known.constEnd())
        return *it;
    const QByteArray latin = name.toLatin1();
    // Decoding alone is not enough: the editor must also save in the encoding. An empty name is
    // false, and that answer is cached too.
    const bool ok = !name.isEmpty() && QStringDecoder(latin.constData()).isValid()
                    && QStringEncoder(latin.constData()).isValid();
    known.insert(name, ok);
    return ok;
}

bool TextEncodings::isUnicode(const QString &name)
{
    // GB18030 maps all of Unicode, so it counts here even though it is not a UTF.
    return name.startsWith(QLatin1String("UTF-"), Qt::CaseInsensitive)
           || name.compare(QLatin1String("GB18030"), Qt::CaseInsensitive) == 0;
}

bool TextEncodings::isWide(const QString &name)
{
    return name.startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive)
           || name.startsWith(QLatin1String("UTF-32"), Qt::CaseInsensitive);
}

QByteArray TextEncodings::byteOrderMark(const QString &name)
{
    // Upper-casing first lets "utf-8" get its mark too.
    const QString n = name.toUpper();
    if (n == QLatin1String("UTF-8"))
        return QByteArray("\xEF\xBB\xBF");
    if (n == QLatin1String("UTF-16LE"))
        return QByteArray("\xFF\xFE");
    if (n == QLatin1String("UTF-16BE"))
        return QByteArray("\xFE\xFF");
    // The length is given because these marks contain zero bytes, which would end a plain C string
    // early.
    if (n == QLatin1String("UTF-32LE"))
        return QByteArray("\xFF\xFE\x00\x00", 4);
    if (n == QLatin1String("UTF-32BE"))
        return QByteArray("\x00\x00\xFE\xFF", 4);
    // Every other name, GB18030 included, has no mark.
    return {};
}

QString TextEncodings::lineEndingLabel(LineEnding ending)
{
    switch (ending) {
    case LineEnding::CrLf: return QStringLiteral("Windows (CRLF)");
    case LineEnding::Cr: return QStringLiteral("Classic Mac (CR)");
    case LineEnding::Lf: break;
    }
    // LF breaks out of the switch to this shared return, so any value outside the three cases also
    // reads as LF.
    return QStringLiteral("Unix and macOS (LF)");
}

QString TextEncodings::lineEndingShortName(LineEnding ending)
{
    switch (ending) {
    case LineEnding::CrLf: return QStringLiteral("CRLF");
    case LineEnding::Cr: return QStringLiteral("CR");
    case LineEnding::Lf: break;
    }
    // As in lineEndingLabel, every value other than CrLf and Cr falls through to LF.
    return QStringLiteral("LF");
}

QString TextEncodings::lineEndingText(LineEnding ending)
{
    switch (ending) {
    case LineEnding::CrLf: return QStringLiteral("\r\n");
    case LineEnding::Cr: return QStringLiteral("\r");
    case LineEnding::Lf: break;
    }
    // As above, LF is also the answer for any unlisted value.
    return QStringLiteral("\n");
}
