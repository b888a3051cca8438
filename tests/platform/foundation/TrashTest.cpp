// The desktop's Trash: where items go, what the info files say, names that
// clash, other volumes' trashes and their rules, putting items back, and
// never losing an item that no Trash can take.
#include "platform/foundation/Trash.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

using platform::Trash;

class TrashTest : public TestHome {
protected:
    void TearDown() override
    {
        // Reset after every test, so a volume probe set by one test never reaches the next.
        Trash::setVolumeProbeForTesting({});
        TestHome::TearDown();
    }
    static QByteArray infoFor(const Trash::Item &item) { return readFile(item.infoPath); }
    // The user id as a decimal string, which names the per-user trash folders on other volumes.
    static QString uid() { return QString::number(::getuid()); }
};

TEST_F(TrashTest, AnItemGoesToTheHomeTrashWithItsEscapedPathAndDate)
{
    // A fixed local time, so the DeletionDate line can be compared exactly; it is written with no
    // zone suffix.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    struct Case {
        QString name;
        QByteArray escaped; // the name as the Path line has it
    };
    // Each escaped value is the percent-encoded UTF-8 of the name; spaces, ampersand, percent and
    // newline are all encoded.
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"two words & 100%.txt", "two%20words%20%26%20100%25.txt"},
        {"été \u65E5\u672C.md", "%C3%A9t%C3%A9%20%E6%97%A5%E6%9C%AC.md"},
        {"line\nbreak", "line%0Abreak"},
    };
    const QString home = Trash::homeTrash();
    // The home Trash must lie under the test's own folder.
    EXPECT_TRUE(home.startsWith(QFileInfo(documents()).path().section('/', 0, -2))) << "the test's own, never the person's";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = makeFile("Sub/" + c.name, "content");
        Trash::Item item;
        ASSERT_FALSE(Trash::trashItem(path, &item, when));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(item.originalPath, path);
        // The trashed item keeps its name under files, and its info file is that name plus
        // .trashinfo under info.
        EXPECT_EQ(item.trashedPath, home + "/files/" + c.name);
        EXPECT_EQ(item.infoPath, home + "/info/" + c.name + ".trashinfo");
        EXPECT_EQ(readFile(item.trashedPath), "content");
        // The folder part is percent-encoded with slashes kept, so the Path line holds the whole
        // original path.
        const QByteArray folder = QUrl::toPercentEncoding(QFileInfo(path).path(), "/");
        // The info file is exactly a header, a Path line and a DeletionDate line, each ending in a
        // newline.
        EXPECT_EQ(infoFor(item), "[Trash Info]\nPath=" + folder + "/" + c.escaped + "\nDeletionDate=2026-03-04T05:06:07\n");
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(home + "/files").constData(), &st), 0);
    // The files folder is made with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the trash is the owner's alone";
}

TEST_F(TrashTest, NamesThatClashGetUniqueOnesAndFoldersGoWhole)
{
    Trash::Item first, second, third, folder;
    const QString a = makeFile("a/report.pdf", "1");
    ASSERT_FALSE(Trash::trashItem(a, &first));
    ASSERT_FALSE(Trash::trashItem(makeFile("b/report.pdf", "2"), &second));
    ASSERT_FALSE(Trash::trashItem(makeFile("c/report.pdf", "3"), &third));
    EXPECT_EQ(QFileInfo(first.trashedPath).fileName(), "report.pdf");
    // A clashing name gets .2, then .3, before its extension, and the info file follows the
    // trashed name.
    EXPECT_EQ(QFileInfo(second.trashedPath).fileName(), "report.2.pdf");
    EXPECT_EQ(QFileInfo(third.trashedPath).fileName(), "report.3.pdf");
    EXPECT_EQ(QFileInfo(third.infoPath).fileName(), "report.3.pdf.trashinfo");
    EXPECT_EQ(readFile(second.trashedPath), "2");
    // Each info file records its own item's original path.
    EXPECT_TRUE(infoFor(second).contains("Path=" + QUrl::toPercentEncoding(docPath("b/report.pdf"), "/")));

    makeFile("Folder/inner/deep.txt", "deep");
    // A folder goes to the Trash with everything inside it.
    ASSERT_FALSE(Trash::trashItem(docPath("Folder"), &folder));
    EXPECT_EQ(readFile(folder.trashedPath + "/inner/deep.txt"), "deep");

    // A name at the longest a file name may be still gets its info file.
    const QString longName = QString(250, QLatin1Char('n')) + ".txt";
    Trash::Item longItem;
    ASSERT_FALSE(Trash::trashItem(makeFile(longName, "x"), &longItem));
    EXPECT_TRUE(QFileInfo::exists(longItem.infoPath));
    EXPECT_LE(QFile::encodeName(QFileInfo(longItem.infoPath).fileName()).size(), 255);
    EXPECT_TRUE(infoFor(longItem).contains(QFile::encodeName(longName)));
}

TEST_F(TrashTest, PuttingBackRestoresTheItemUnlessItsPlaceIsTaken)
{
    const QString path = makeFile("Gone/a.txt", "a");
    Trash::Item item;
    ASSERT_FALSE(Trash::trashItem(path, &item));
    // With the parent folder gone, restoring has to recreate it.
    QDir(docPath("Gone")).removeRecursively(); // its folder went too
    // A successful restore also removes the info file and the trashed copy.
    ASSERT_FALSE(Trash::restore(item));
    EXPECT_EQ(readFile(path), "a");
    EXPECT_FALSE(QFileInfo::exists(item.infoPath));
    EXPECT_FALSE(QFileInfo::exists(item.trashedPath));

    ASSERT_FALSE(Trash::trashItem(path, &item));
    makeFile("Gone/a.txt", "new");
    const platform::Error taken = Trash::restore(item);
    // An occupied original place makes restore fail without overwriting; the item stays in the
    // Trash.
    EXPECT_TRUE(taken);
    EXPECT_EQ(readFile(path), "new") << "nothing is overwritten";
    EXPECT_EQ(readFile(item.trashedPath), "a") << "the trashed item stays in the Trash";
}

TEST_F(TrashTest, AnotherVolumeUsesItsOwnTrashByTheRules)
{
    // A stand-in volume: its top folder inside the test's folder.
    const QString top = makeFolder("Volume");
    // Paths under top count as on their own volume, with top as its top folder; any other path
    // gets no volume.
    Trash::setVolumeProbeForTesting([top](const QString &path) -> std::optional<QString> {
        if (path.startsWith(top + "/"))
            return top;
        return std::nullopt;
    });
    struct Case {
        const char *what;
        std::function<void()> prepare;
        // Empty means no trash can be used there, so trashItem must fail.
        QString trash; // relative to the volume's top; empty: none
    };
    // Makes top/.Trash with the given mode.
    const auto sharedTrash = [top](mode_t mode) {
        QDir().mkpath(top + "/.Trash");
        ::chmod(QFile::encodeName(top + "/.Trash").constData(), mode);
    };
    // Only a shared .Trash that is a real folder with the sticky bit is used, through a per-user
    // subfolder; otherwise the per-user .Trash-uid folder is used.
    const Case cases[] = {
        {"no shared trash: the user's own", [] {}, "/.Trash-" + uid()},
        {"a shared trash with the sticky bit", [&] { sharedTrash(01777); }, "/.Trash/" + uid()},
        {"a shared trash without it is not used", [&] { sharedTrash(0777); }, "/.Trash-" + uid()},
        {"a shared trash that is a link is not used",
         [&] {
             // A real sticky folder outside the volume, linked in as .Trash, so being a link is
             // the only reason to refuse it.
             QDir().mkpath(top + "/../elsewhere");
             ::chmod(QFile::encodeName(top + "/../elsewhere").constData(), 01777);
             QFile::link(top + "/../elsewhere", top + "/.Trash");
         },
         "/.Trash-" + uid()},
        {"no trash can be made there", [&] { QFile f(top + "/.Trash-" + uid()); f.open(QIODevice::WriteOnly); },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties top, hidden entries too, before each case; links and files are removed without
        // following them, so the link case's target is not touched through the link.
        for (const QString &old : QDir(top).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFileInfo info(top + "/" + old);
            if (info.isSymLink() || info.isFile())
                QFile::remove(info.filePath());
            else
                QDir(info.filePath()).removeRecursively();
        }
        c.prepare();
        const QString path = makeFile("Volume/doc.txt", "doc");
        Trash::Item item;
        const platform::Error error = Trash::trashItem(path, &item);
        if (c.trash.isEmpty()) {
            // No usable trash gives NoTrashHere in the Trash domain, and the file is not moved.
            ASSERT_TRUE(error);
            EXPECT_EQ(error.domain, Trash::Domain);
            EXPECT_EQ(error.code, Trash::NoTrashHere);
            EXPECT_EQ(readFile(path), "doc") << "the item stays where it is";
            continue;
        }
        ASSERT_FALSE(error) << error.description.toStdString();
        EXPECT_EQ(item.trashedPath, top + c.trash + "/files/doc.txt");
        EXPECT_EQ(item.infoPath, top + c.trash + "/info/doc.txt.trashinfo");
        EXPECT_TRUE(infoFor(item).contains("Path=" + QUrl::toPercentEncoding(path, "/") + "\n"));
        EXPECT_FALSE(QFileInfo::exists(path));
        // The item must not cross to the home Trash on another volume.
        EXPECT_FALSE(QFileInfo::exists(Trash::homeTrash() + "/files/doc.txt")) << "never across volumes";
    }
}

TEST(TrashHomeTest, TheHomeTrashFollowsXdgDataHome)
{
    // Saved here and restored at the end, so other tests see the old value.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Clears any override, so homeTrash is worked out from the environment.
    Trash::setHomeTrashForTesting({});
    struct Case {
        QByteArray env;
        QString trash;
    };
    // A trailing slash is dropped, as /data/home/ gives /data/home/Trash; an empty or relative
    // value falls back to .local/share/Trash under the home folder.
    const Case cases[] = {
        {"/data/home/", "/data/home/Trash"},
        {"", QDir::homePath() + "/.local/share/Trash"},
        {"relative/dir", QDir::homePath() + "/.local/share/Trash"}, // not absolute: ignored
    };
    for (const Case &c : cases) {
        qputenv("XDG_DATA_HOME", c.env);
        EXPECT_EQ(Trash::homeTrash(), c.trash) << c.env.constData();
    }
    qputenv("XDG_DATA_HOME", saved);
}
