#pragma once

// Hostile item paths for the cloud drive, shared by the tests of every route
// a path can take (server API, server journal, engine, control tool).

#include <QChar>
#include <QList>
#include <QString>

namespace hostile {

struct Case {
    const char *what;
    QString path; // relative to the account root
};

inline const QString Folder = QStringLiteral("iCloud~org~example~Notes");
inline const QString Docs = Folder + QStringLiteral("/Documents/");

// Paths every entry point must refuse.
inline QList<Case> paths()
{
    return {
        {"dot-dot out of the drive", Docs + "../../../Preferences/evil.plist"},
        {"dot-dot after a name", Docs + "a/../../../../Preferences/evil.plist"},
        {"dot-dot alone", Docs + ".."},
        {"dot-dot as the container", QStringLiteral("../Preferences/evil.plist")},
        {"a dot", Docs + "./a.txt"},
        {"empty", QString()},
        {"empty component", Docs + "a//b.txt"},
        {"trailing slash", Docs},
        {"absolute", QStringLiteral("/etc/passwd")},
        {"absolute inside", QLatin1Char('/') + Docs + "a.txt"},
        {"NUL", Docs + "a" + QChar(0) + "/../../x"},
        {"backslashes", Docs + "..\\..\\..\\Preferences\\evil.plist"},
        {"newline", Docs + "a\nb.txt"},
        {"invalid UTF-8", Docs + QString::fromUtf8("bad\xff\xfe.txt")},
        {"lone surrogate", Docs + QChar(0xD800) + "x.txt"},
        {"overlong name", Docs + QString(256, QLatin1Char('n'))},
        {"overlong path",
         Docs + QString(200, QLatin1Char('d')) + "/" + QString(200, QLatin1Char('d')) + "/" +
             QString(200, QLatin1Char('d')) + "/" + QString(200, QLatin1Char('d')) + "/" +
             QString(200, QLatin1Char('d'))},
        {"container id ../x", QStringLiteral("~~/x/Documents/a.txt")},
        {"container folder with dots", QStringLiteral("iCloud.org.example.Notes/Documents/a.txt")},
        {"no container", QStringLiteral("a.txt")},
    };
}

// Odd but harmless names: kept literally, inside the container.
inline QList<Case> literalNames()
{
    return {
        {"encoded dots", Docs + "%2e%2e"},
        {"doubly encoded dots and slash", Docs + "%252e%252e%252f"},
        {"three dots", Docs + "..."},
        {"leading dot-dot in a name", Docs + "..a"},
        {"255-byte name", Docs + QString(255, QLatin1Char('n'))},
        {"non-ASCII",
         Docs +
             QString::fromUtf8("\xc3\xbc"
                               "ber.txt")},
    };
}

} // namespace hostile
