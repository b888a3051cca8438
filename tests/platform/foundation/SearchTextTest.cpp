#include "platform/foundation/SearchText.h"

#include <gtest/gtest.h>

using platform::SearchText::contains;

TEST(SearchTextTest, IgnoresCaseAndDiacritics)
{
    struct Case {
        const char *haystack;
        const char *needle;
        bool found;
    };
    const Case cases[] = {
        {"Report.pdf", "rep", true},
        {"prep.txt", "REP", true},
        {"Résumé.docx", "resume", true},
        {"resume.docx", "RÉSUMÉ", true},
        // A precomposed letter and its decomposed form are the same letter.
        {"Cafe\u0301.txt", "café", true},
        {"ﬁle.txt", "file", true},
        {"Report.pdf", "port.p", true},
        {"Report.pdf", "repx", false},
        {"notes.txt", "ü", false},
        {"notes.txt", "NÖTES", true},
        {"anything", "", true},
        // Full case folding: one letter may fold to two.
        {"Straße.txt", "STRASSE", true},
        {"STRASSE.txt", "straße", true},
        {"ΟΔΥΣΣΕΥΣ.txt", "οδυσσευς", true},
        {"İstanbul.jpg", "istanbul", true},
        {"Ångström.csv", "angstrom", true},
        {"naïve", "naive", true},
        {"naive", "naïf", false},
    };
    for (const Case &c : cases) {
        const QString haystack = QString::fromUtf8(c.haystack);
        const QString needle = QString::fromUtf8(c.needle);
        EXPECT_EQ(contains(haystack, needle), c.found) << c.haystack << " / " << c.needle;
        // A name folded once and kept matches as the name itself does.
        EXPECT_EQ(platform::SearchText::Needle(needle).matchesFolded(platform::SearchText::folded(haystack)), c.found)
            << "folded: " << c.haystack << " / " << c.needle;
    }
}
