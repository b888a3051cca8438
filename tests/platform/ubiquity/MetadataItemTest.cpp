// The name an item keeps folded for searches.
#include "platform/foundation/SearchText.h"
#include "platform/ubiquity/MetadataItem.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

TEST(MetadataItemTest, FoldedNameIsTheLastPartOfThePathFoldedOnceForEveryThread)
{
    struct Case {
        const char *path;
        const char *folded;
    };
    const Case cases[] = {
        {"/drive/Documents/Report 1.PDF", "report 1.pdf"},
        // The folders above do not count, however they are named.
        {"/drive/Répertoire/notes.txt", "notes.txt"},
        {"/drive/Documents/Résumé Straße.docx", "resume strasse.docx"},
        {"name-without-folder.TXT", "name-without-folder.txt"},
    };
    for (const Case &c : cases) {
        const MetadataItem item(QString::fromUtf8(c.path));
        // Asked from several threads at once: each gets the same text.
        std::vector<QString> seen(4);
        std::vector<std::thread> threads;
        for (QString &out : seen)
            threads.emplace_back([&item, &out] { out = item.foldedName(); });
        for (std::thread &t : threads)
            t.join();
        for (const QString &s : seen)
            EXPECT_EQ(s, QString::fromUtf8(c.folded)) << c.path;
        EXPECT_EQ(&item.foldedName(), &item.foldedName()) << "kept, not worked out again";
    }
}
