/*
 * Checks FileListing's lookups. By file URL, the first matching entry wins; by record, the
 * object's own identity counts; and a search flag switches every lookup from the folder's files to
 * the search results. A bad index gives nullptr, and a URL that is not listed gives -1.
 */
#include "browser/FileListing.h"

#include <gtest/gtest.h>

namespace {

// Only the URL is set; these lookups need nothing else.
FileInfoPtr entry(const QString &path)
{
    FileInfoPtr e = FileInfo::create();
    e->URL = QUrl::fromLocalFile(path);
    return e;
}

} // namespace

TEST(FileListingTest, LooksUpByPathAndByIdentity)
{
    FileListing listing;
    // twin has a's path but is a separate record, placed after it.
    const FileInfoPtr a = entry("/docs/a.txt"), b = entry("/docs/b c.txt"), twin = entry("/docs/a.txt");
    listing.setCurrentFiles({a, b, twin});

    EXPECT_EQ(listing.count(), 3);
    EXPECT_EQ(listing.infoOfEntryWithFileURL(QUrl::fromLocalFile("/docs/a.txt")), a); // the first match
    EXPECT_EQ(listing.indexOfEntryWithFileURL(QUrl::fromLocalFile("/docs/b c.txt")), 1);
    // A percent-encoded URL finds the same entry as the one built from the plain path.
    EXPECT_EQ(listing.indexOfEntryWithFileURL(QUrl("file:///docs/b%20c.txt")), 1);
    EXPECT_EQ(listing.indexOfEntryWithFileURL(QUrl::fromLocalFile("/docs/none.txt")), -1);
    EXPECT_EQ(listing.infoOfEntryWithFileURL(QUrl::fromLocalFile("/docs/none.txt")), nullptr);
    EXPECT_EQ(listing.getFileInfoIndex(twin), 2);
    // getFileInfoIndex compares records, not paths, so a fresh entry for a listed path is not
    // found.
    EXPECT_EQ(listing.getFileInfoIndex(entry("/docs/a.txt")), -1); // same path, other record
    EXPECT_EQ(listing.at(5), nullptr);

    // Returns how many entries were taken out; both records of the shared path go.
    EXPECT_EQ(listing.removeEntries({a, twin}), 2);
    EXPECT_EQ(listing.getFileList(), QList<FileInfoPtr>{b});
}

TEST(FileListingTest, SearchResultBrowsersShowTheirResults)
{
    FileListing listing;
    const FileInfoPtr folderEntry = entry("/docs/a.txt"), found = entry("/docs/sub/found.txt");
    listing.setCurrentFiles({folderEntry});
    listing.setSearchFiles({found});
    EXPECT_EQ(listing.getFileList(), QList<FileInfoPtr>{folderEntry});
    // With the flag on, the list and the URL lookup see only the search results, so the folder's
    // own entry is no longer found.
    listing.setSearchController(true);
    EXPECT_EQ(listing.getFileList(), QList<FileInfoPtr>{found});
    EXPECT_EQ(listing.indexOfEntryWithFileURL(QUrl::fromLocalFile("/docs/a.txt")), -1);
    EXPECT_EQ(listing.getFileInfoIndex(found), 0);

    // The lock is recursive: a holder may call back into the listing.
    std::lock_guard guard(listing.lock());
    EXPECT_EQ(listing.count(), 1);
}
