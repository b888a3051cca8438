/*
 * Checks how file extensions map to uniform type identifiers. Lookup must ignore letter case, and
 * the identifiers must sit in the expected conformance hierarchy. An identifier and its preferred
 * extension must round-trip, and extensions missing from the built-in table must still resolve
 * through the MIME database.
 */
#include "TestHome.h"

#include "platform/foundation/UTType.h"

using namespace platform;

TEST(UTType, ExtensionsConformAsTheBrowsersExpect)
{
    struct Case {
        const char *extension;
        const char *conformsTo;
        bool expected;
    };
    // Upper-case entries check that lookup ignores case. The false rows keep audio apart from
    // movie and rich text apart from plain text. An unknown extension must still conform to the
    // most general types.
    const Case cases[] = {
        {"JPG", "public.image", true},       {"jpeg", "public.jpeg", true},       {"PNG", "public.image", true},
        {"heic", "public.image", true},      {"mp4", "public.movie", true},       {"MOV", "public.movie", true},
        {"mkv", "public.movie", true},       {"m4a", "public.audio", true},       {"mp3", "public.audio", true},
        {"MP3", "public.movie", false},      {"m4a", "public.movie", false},      {"pdf", "com.adobe.pdf", true},
        {"pdf", "public.data", true},        {"txt", "public.plain-text", true},  {"TXT", "public.text", true},
        {"rtf", "public.rtf", true},         {"rtf", "public.plain-text", false}, {"zip", "public.zip-archive", true},
        {"zip", "public.image", false},      {"html", "public.text", true},       {"webloc", "public.data", true},
        {"unknownext", "public.data", true}, {"unknownext", "public.item", true}, {"wav", "public.audio", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UTType::conformsTo(UTType::preferredIdentifierForExtension(QString::fromLatin1(c.extension)),
                                     QString::fromLatin1(c.conformsTo)),
                  c.expected)
            << c.extension << " -> " << c.conformsTo;
}

TEST(UTType, PreferredIdentifiersAndExtensionsAreInverse)
{
    for (const char *ext : {"pdf", "png", "jpeg", "txt", "rtf", "zip", "mp3", "m4a", "mp4", "mov", "html"}) {
        const QString id = UTType::preferredIdentifierForExtension(QString::fromLatin1(ext));
        // A dyn. identifier is the generated form used when an extension has no declared type, so
        // each listed extension must resolve to a declared one.
        EXPECT_FALSE(id.startsWith(QLatin1String("dyn."))) << ext;
        EXPECT_EQ(UTType::preferredIdentifierForExtension(UTType::preferredExtension(id)), id) << ext;
    }
    // The round trip holds only one way: jpg maps to public.jpeg, whose preferred extension is
    // jpeg, not jpg.
    EXPECT_EQ(UTType::preferredIdentifierForExtension(QStringLiteral("jpg")), QStringLiteral("public.jpeg"));
    EXPECT_EQ(UTType::preferredExtension(QStringLiteral("public.jpeg")), QStringLiteral("jpeg"));
}

TEST(UTType, UnknownToTheTableFallsBackToTheMimeDatabase)
{
    // Not in the fixed table; the MIME database knows it as text.
    EXPECT_TRUE(UTType::conformsTo(UTType::preferredIdentifierForExtension(QStringLiteral("yaml")),
                                   QStringLiteral("public.text")));
    // The first entry is the specific identifier, and the broader public.audio must also appear in
    // the set.
    const QStringList set = UTType::typeSetForExtension(QStringLiteral("m4a"));
    EXPECT_EQ(set.first(), QStringLiteral("public.mpeg-4-audio"));
    EXPECT_TRUE(set.contains(QStringLiteral("public.audio")));
    EXPECT_TRUE(UTType::conformsTo(UTType::Folder, UTType::Directory));
}
