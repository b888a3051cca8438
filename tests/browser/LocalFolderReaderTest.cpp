/*
 * Tests LocalFolderReader::read, which lists one folder into FileInfo entries and reports an error
 * when the folder cannot be read. Each test builds its files with TestHome's makeFile, makeFolder
 * and docPath. It then calls read, either with an empty previous list or with the entries from an
 * earlier read. It checks the result through the sorted names helper and picks single entries with
 * byName. The reuse test depends on calling read twice in order: the second read must hand back
 * the same entry objects the first one made.
 */
#include "browser/LocalFolderReader.h"

#include "platform/foundation/FileManager.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utime.h>

namespace {

// Linear scan by displayName that returns the first match, or nullptr when nothing matches, so a
// duplicate name would hide every entry after the first.
FileInfoPtr byName(const QList<FileInfoPtr> &files, const QString &name)
{
    for (const auto &f : files)
        if (f->displayName == name)
            return f;
    return nullptr;
}

// Sorting makes the comparison independent of the order read returns entries in. The sort is
// case-sensitive, which is why "Inbox.txt" and "Projects" come before "notes.txt" in the expected
// lists.
QStringList names(const QList<FileInfoPtr> &files)
{
    QStringList out;
    for (const auto &f : files)
        out << f->displayName;
    out.sort();
    return out;
}

// Sets a file's modification time, as `touch -d` would.
bool setModified(const QString &path, const QDateTime &when)
{
    struct utimbuf times;
    // Access and modification times both get the same whole-second value, so any fraction of a
    // second in when is dropped; the checks compare with toSecsSinceEpoch to match.
    times.actime = times.modtime = time_t(when.toSecsSinceEpoch());
    // utime takes the path in the local 8-bit file-name encoding; any non-zero return becomes
    // false, which the callers assert on.
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

} // namespace

class LocalFolderReaderTest : public TestHome {};

TEST_F(LocalFolderReaderTest, ListsVisibleItemsWithTheirAttributes)
{
    // 1500 bytes, so the byte count checked below can only come from this file.
    makeFile("Report.pdf", QByteArray(1500, 'x'));
    makeFile("notes.txt", "hello");
    makeFolder("Projects");
    makeFile("Projects/inside.txt");
    makeFile(".hidden");
    // "Inbox" is skipped in any letter case, folder or file.
    makeFolder("Inbox");
    makeFolder("INBOX");
    makeFile("inBox");
    makeFile("Inbox.txt"); // only the exact name is special
    // A link to an item outside the folder is listed under its target.
    const QString target = makeFile(home() + "/elsewhere/Target.doc", "content");
    ASSERT_TRUE(QFile::link(target, docPath("shortcut.doc")));
    // A link to an item listed anyway adds nothing.
    ASSERT_TRUE(QFile::link(docPath("notes.txt"), docPath("notes-link.txt")));

    // An empty previous list means every entry is built fresh, which is why every entry is
    // expected to be newFile below.
    const LocalFolderReading reading = LocalFolderReader::read(documents(), {});
    ASSERT_FALSE(reading.error);
    // Five names in all. Missing are .hidden, the three Inbox spellings, notes-link.txt and
    // Projects/inside.txt, and the outside link appears as Target.doc, not shortcut.doc.
    EXPECT_EQ(names(reading.files), (QStringList{"Inbox.txt", "Projects", "Report.pdf", "Target.doc", "notes.txt"}));

    const FileInfoPtr link = byName(reading.files, "Target.doc");
    ASSERT_TRUE(link);
    // The entry carries the target's canonical path, not the link's path inside documents.
    EXPECT_EQ(link->path(), QFileInfo(target).canonicalFilePath());
    // 7 is the length of "content", so the reported size is the target's, not the link's.
    EXPECT_EQ(link->bytes, 7u);

    const FileInfoPtr report = byName(reading.files, "Report.pdf");
    EXPECT_EQ(report->bytes, 1500u);
    EXPECT_EQ(report->UTI, platform::FileManager::TypeRegular);
    EXPECT_FALSE(report->isDirectory);
    EXPECT_TRUE(report->fileModified.isValid());
    EXPECT_TRUE(report->fileCreated.isValid());
    EXPECT_EQ(report->title(), "Report.pdf");

    const FileInfoPtr folder = byName(reading.files, "Projects");
    EXPECT_TRUE(folder->isDirectory);
    EXPECT_EQ(folder->UTI, platform::FileManager::TypeDirectory);
    // Every entry of a first read is new and existing, and none starts out ubique or selected.
    for (const auto &f : reading.files) {
        EXPECT_TRUE(f->newFile) << f->displayName.toStdString();
        EXPECT_TRUE(f->exist);
        EXPECT_FALSE(f->ubique);
        EXPECT_FALSE(f->selected);
    }
}

// Reads twice, passing the first listing to the second read, and checks which entry objects and
// flags carry over, which get reset and which get reported.
TEST_F(LocalFolderReaderTest, ReusesEntriesAndMarksWhatChanged)
{
    const QString kept = makeFile("kept.png", "a");
    const QString touched = makeFile("touched.png", "b");
    // Both files share one old time, so only the 60-second bump below tells touched.png apart from
    // kept.png.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    ASSERT_TRUE(setModified(kept, past));
    ASSERT_TRUE(setModified(touched, past));

    const LocalFolderReading first = LocalFolderReader::read(documents(), {});
    ASSERT_EQ(first.files.size(), 2);
    // The thumbnail and the four flags give the second read state that it must either keep or
    // reset on each entry.
    QImage thumbnail(4, 4, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    for (const auto &f : first.files) {
        f->image = thumbnail;
        f->selected = true;
        f->deleted = true;
        f->renamed = true;
    }

    // Only touched.png changes: its time moves from past to past + 60 s, and the second read must
    // report that.
    ASSERT_TRUE(setModified(touched, past.addSecs(60)));
    makeFile("fresh.txt");
    // Passing first.files lets read match entries by file and reuse their objects instead of
    // creating new ones.
    const LocalFolderReading second = LocalFolderReader::read(documents(), first.files);
    ASSERT_EQ(second.files.size(), 3);

    const FileInfoPtr keptEntry = byName(second.files, "kept.png");
    const FileInfoPtr touchedEntry = byName(second.files, "touched.png");
    const FileInfoPtr freshEntry = byName(second.files, "fresh.txt");
    EXPECT_EQ(keptEntry, byName(first.files, "kept.png")); // the same object
    EXPECT_EQ(touchedEntry, byName(first.files, "touched.png"));

    // For the unchanged entry, selection and thumbnail survive, while deleted, renamed and newFile
    // come back false.
    EXPECT_FALSE(keptEntry->newFile);
    EXPECT_FALSE(keptEntry->modified);
    EXPECT_TRUE(keptEntry->selected);
    EXPECT_FALSE(keptEntry->image.isNull());
    EXPECT_FALSE(keptEntry->deleted);
    EXPECT_FALSE(keptEntry->renamed);

    // The changed entry keeps its selection but loses its thumbnail, takes the new time, and is
    // the only item in changedImages.
    EXPECT_TRUE(touchedEntry->modified);
    EXPECT_TRUE(touchedEntry->selected);
    EXPECT_TRUE(touchedEntry->image.isNull());
    EXPECT_EQ(touchedEntry->fileModified.toSecsSinceEpoch(), past.addSecs(60).toSecsSinceEpoch());
    EXPECT_EQ(second.changedImages, QList<FileInfoPtr>{touchedEntry});

    // A file that first appears in this read is marked newFile and starts unselected.
    EXPECT_TRUE(freshEntry->newFile);
    EXPECT_FALSE(freshEntry->selected);

    // Removed items leave the listing.
    ASSERT_TRUE(QFile::remove(kept));
    // Passing second.files back in after kept.png was removed drops that entry from the result.
    EXPECT_EQ(names(LocalFolderReader::read(documents(), second.files).files),
              (QStringList{"fresh.txt", "touched.png"}));
}

TEST_F(LocalFolderReaderTest, UnreadableFolderGivesAnEmptyListingAndAnError)
{
    // A missing folder gives an empty listing and the FileNoSuchFile code, not a partial result.
    const LocalFolderReading reading = LocalFolderReader::read(docPath("no such folder"), {});
    EXPECT_TRUE(reading.files.isEmpty());
    EXPECT_TRUE(reading.error);
    EXPECT_EQ(reading.error.code, platform::Error::FileNoSuchFile);

    // A link whose target is gone is still listed, under its own name.
    ASSERT_TRUE(QFile::link(docPath("gone.txt"), docPath("dangling.txt")));
    // gone.txt is never created, so dangling.txt is a link without a target, and the listing still
    // holds exactly this one entry.
    const LocalFolderReading withLink = LocalFolderReader::read(documents(), {});
    ASSERT_EQ(withLink.files.size(), 1);
    EXPECT_EQ(withLink.files[0]->displayName, "dangling.txt");
    // Because the link cannot be resolved, the entry keeps the symbolic-link type and is not
    // treated as a directory.
    EXPECT_EQ(withLink.files[0]->UTI, platform::FileManager::TypeSymbolicLink);
    EXPECT_FALSE(withLink.files[0]->isDirectory);
}
