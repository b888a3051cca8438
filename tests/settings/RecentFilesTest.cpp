/*
 * Checks the recent-files list kept under Pref::RecentFiles. Files under the home's Documents
 * folder are stored as /Documents/... paths and others by absolute path, newest first, at most
 * ten, with no repeats. The fixture makes eleven files from a.txt to k.txt, a folder and a cloud
 * copy of b.txt. The entry helper builds the FileInfo that opening a file would give, and stored
 * builds the expected list. Later tests check that stored paths follow a moved home, that missing
 * files drop out, and how links are resolved.
 */
#include "TestHome.h"

#include "vocabulary/PreferenceKeys.h"
#include "settings/RecentFiles.h"
#include "vocabulary/FileInfo.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QTemporaryDir>

using platform::AppHome;
using platform::UserDefaults;

class RecentFilesTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        // Eleven files, one more than the list keeps, so the eleventh case can push one out.
        for (const char *name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"})
            makeFile(QStringLiteral("%1.txt").arg(QLatin1String(name)), "x");
        makeFolder(QStringLiteral("Folder"));
        makeFile(cloudPath(QStringLiteral("b.txt")), "x");
    }
    static QString cloudPath(const QString &name)
    {
        return AppHome::mobileDocuments() + QStringLiteral("/iCloud~com~brevane~app/Documents/") + name;
    }
    // "a.txt": a file in Documents; "cloud:b.txt": one in the cloud drive;
    // "external:b.txt": a cloud document of another container whose local
    // copy is Documents/b.txt; a path starting with '/' as it is.
    FileInfo entry(const QString &described) const
    {
        FileInfo e;
        // "cloud:" is six characters and "external:" is nine, hence mid(6) and mid(9).
        if (described.startsWith(QLatin1String("cloud:"))) {
            e.URL = QUrl::fromLocalFile(cloudPath(described.mid(6)));
        } else if (described.startsWith(QLatin1String("external:"))) {
            e.URL = QUrl::fromLocalFile(AppHome::mobileDocuments() + QStringLiteral("/com~other~app/Documents/") +
                                        described.mid(9));
            // The local copy lies in Documents, and the recorded entry must be stored by that
            // copy.
            e.localURL = QUrl::fromLocalFile(docPath(described.mid(9)));
            e.external = true;
        } else {
            e.URL = QUrl::fromLocalFile(docPath(described));
            // isDirectory is read from the disk, so "Folder" is marked as a folder and is not
            // recorded.
            e.isDirectory = QFileInfo(docPath(described)).isDir();
        }
        return e;
    }
    static QVariantList stored(std::initializer_list<const char *> names)
    {
        QVariantList out;
        for (const char *n : names)
            out << QStringLiteral("/Documents/%1.txt").arg(QLatin1String(n));
        return out;
    }
};

TEST_F(RecentFilesTest, RecordingKeepsTheTenNewestFirstWithoutDuplicates)
{
    struct Case {
        const char *name;
        QVariantList before;
        QString opened;
        QVariantList after;
    };
    // The cloud case expects this absolute path first, since a cloud file is not under Documents.
    const QString cloud = cloudPath(QStringLiteral("b.txt"));
    const Case cases[] = {
        {"first file", {}, "a.txt", stored({"a"})},
        {"newest first", stored({"a"}), "b.txt", stored({"b", "a"})},
        {"a listed file moves to the front", stored({"a", "b", "c"}), "c.txt", stored({"c", "a", "b"})},
        {"the eleventh falls off", stored({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}), "k.txt",
         stored({"k", "a", "b", "c", "d", "e", "f", "g", "h", "i"})},
        {"a folder is not recorded", stored({"a"}), "Folder", stored({"a"})},
        {"a cloud file is kept by its absolute path", stored({"a"}), "cloud:b.txt",
         QVariantList{cloud} + stored({"a"})},
        {"an external entry by its local copy", {}, "external:b.txt", stored({"b"})},
        {"files that are gone are dropped", stored({"gone", "a"}), "b.txt", stored({"b", "a"})},
        {"entries that are not paths are dropped", QVariantList{5, QString()} + stored({"a"}), "b.txt",
         stored({"b", "a"})},
    };
    // One line per list, so that a failure shows the paths.
    auto text = [](const QVariantList &list) {
        QStringList out;
        for (const QVariant &v : list)
            out << v.toString();
        return out.join(QLatin1Char('\n')).toStdString();
    };
    for (const Case &c : cases) {
        UserDefaults &defaults = UserDefaults::standard();
        // The starting list is written and synced before add, so each case begins from its own
        // list and not from the previous case's result.
        defaults.setObject(Pref::RecentFiles, c.before);
        defaults.synchronize();
        RecentFiles::add(entry(c.opened));
        EXPECT_EQ(text(defaults.arrayForKey(Pref::RecentFiles)), text(c.after)) << c.name;
        // Saved at once, not only in memory.
        EXPECT_EQ(text(UserDefaults(defaults.path()).arrayForKey(Pref::RecentFiles)), text(c.after)) << c.name;
    }
}

TEST_F(RecentFilesTest, AFileBesideTheHomeIsNotMistakenForOneInIt)
{
    // A sibling folder whose name starts with the home's name.
    QTemporaryDir sibling(home() + QStringLiteral("-XXXXXX"));
    // The sibling's path is the home's path followed by a filled-in -XXXXXX, so as a string it
    // starts with the home's path. storedForm must still treat it as outside and return it
    // unchanged.
    ASSERT_TRUE(sibling.isValid());
    const QString outside = makeFile(sibling.path() + QStringLiteral("/x.txt"), "x");
    EXPECT_EQ(RecentFiles::storedForm(outside), outside);
    EXPECT_EQ(RecentFiles::storedForm(docPath(QStringLiteral("a.txt"))), QStringLiteral("/Documents/a.txt"));
    // Dot and dot-dot parts are resolved before matching, so this path also becomes
    // /Documents/a.txt.
    EXPECT_EQ(RecentFiles::storedForm(documents() + QStringLiteral("/../Documents/./a.txt")),
              QStringLiteral("/Documents/a.txt"));
}

TEST_F(RecentFilesTest, LocalEntriesFollowTheHomeWhenItMovesAndGoneFilesDropOut)
{
    RecentFiles::add(entry(QStringLiteral("a.txt")));
    RecentFiles::add(entry(QStringLiteral("b.txt")));
    const QString moved = QFileInfo(home()).absolutePath() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().rename(home(), moved));
    // The home is renamed on disk, set as the root again and the defaults are reloaded, so the
    // stored relative paths must resolve under the new location.
    AppHome::setRoot(moved);
    UserDefaults::resetStandard();
    EXPECT_EQ(RecentFiles::paths(),
              (QStringList{moved + QStringLiteral("/Documents/b.txt"), moved + QStringLiteral("/Documents/a.txt")}));
    // dropMissing returns false while every file is still there, and true once it has removed one.
    EXPECT_FALSE(RecentFiles::dropMissing());

    ASSERT_TRUE(QFile::remove(moved + QStringLiteral("/Documents/b.txt")));
    EXPECT_TRUE(RecentFiles::dropMissing());
    EXPECT_EQ(RecentFiles::storedPaths(), QStringList{QStringLiteral("/Documents/a.txt")});
    // Read through a fresh UserDefaults to show that dropping b.txt was saved to disk.
    EXPECT_EQ(UserDefaults(UserDefaults::standard().path()).stringArrayForKey(Pref::RecentFiles),
              QStringList{QStringLiteral("/Documents/a.txt")});
}

TEST_F(RecentFilesTest, ALinkStandsForItsTargetAndADanglingOneForNothing)
{
    const QString target = docPath(QStringLiteral("a.txt"));
    struct Case {
        const char *name;
        QStringList links; // each link points at the next; the last at `end`
        QString end;
        QString expectedTarget; // empty: no entry
    };
    // The loop case points o2 back at o1, so following it never ends. Like the dangling link, it
    // must give no target and no entry.
    const Case cases[] = {
        {"a link to a file", {"l1"}, target, QFileInfo(target).canonicalFilePath()},
        {"a chain of links", {"c1", "c2"}, target, QFileInfo(target).canonicalFilePath()},
        {"a dangling link", {"d1"}, docPath(QStringLiteral("gone.txt")), {}},
        {"a loop", {"o1", "o2"}, docPath(QStringLiteral("o1")), {}},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < c.links.size(); ++i)
            ASSERT_TRUE(QFile::link(i + 1 < c.links.size() ? docPath(c.links.at(i + 1)) : c.end, docPath(c.links.at(i))))
                << c.name;
        const QString link = docPath(c.links.first());
        const FileInfoPtr e = RecentFiles::entryFor(RecentFiles::storedForm(link));
        EXPECT_EQ(RecentFiles::resolveAlias(link), c.expectedTarget) << c.name;
        if (c.expectedTarget.isEmpty()) {
            EXPECT_EQ(e, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->URL.toLocalFile(), c.expectedTarget) << c.name;
        // A link entry keeps the link as its local URL and the resolved file as URL, flagged
        // external. A size of 1 byte is the single x written into a.txt.
        EXPECT_EQ(e->localURL.toLocalFile(), link) << c.name;
        EXPECT_TRUE(e->external) << c.name;
        EXPECT_EQ(e->bytes, 1u) << c.name;
    }
    // A plain file is its own entry; a missing one has none.
    const FileInfoPtr plain = RecentFiles::entryFor(QStringLiteral("/Documents/a.txt"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->URL.toLocalFile(), target);
    EXPECT_FALSE(plain->external);
    EXPECT_EQ(RecentFiles::entryFor(QStringLiteral("/Documents/none.txt")), nullptr);
    // Recording an opened link keeps the link; a dangling one drops out.
    FileInfo opened;
    opened.URL = QUrl::fromLocalFile(QFileInfo(target).canonicalFilePath());
    opened.localURL = QUrl::fromLocalFile(docPath(QStringLiteral("l1")));
    opened.external = true;
    // The list holds only d1, the dangling link left by an earlier case.
    UserDefaults::standard().setObject(Pref::RecentFiles, QVariantList{QStringLiteral("/Documents/d1")});
    RecentFiles::add(opened);
    // Adding the opened link records it by its link path l1, and d1, which resolves to nothing, is
    // dropped.
    EXPECT_EQ(RecentFiles::storedPaths(), QStringList{QStringLiteral("/Documents/l1")});
}
