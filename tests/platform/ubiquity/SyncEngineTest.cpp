// The sync engine against the control tool as the other device.
#include "CloudTestHome.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/CloudAccount.h"
#include "platform/ubiquity/FileVersion.h"
#include "platform/ubiquity/UbiquityKeys.h"

#include <QFile>
#include <QFileInfo>

using namespace platform;

// An empty fixture: each test runs in the home that CloudTestHome prepares, and `ctl` drives the
// control tool, which acts as the other device.
class SyncEngineTest : public CloudTestHome {};

TEST_F(SyncEngineTest, ServerFileIsAPlaceholderUntilDownloadedWithRisingProgress)
{
    // Throttling the 6000-byte transfer keeps the download running long enough for `waitUntil` to
    // sample it several times. The check for at least three rising percentages depends on that.
    ctl({"rate", "4000"});
    ctl({"add-size", "big.bin", "6000"});
    // The record shows up from the server listing alone. The placeholder already carries the
    // server's size and date, while no local file exists yet.
    ASSERT_TRUE(waitUntil([&] { return record("big.bin").has_value(); }));
    const SyncItem placeholder = *record("big.bin");
    EXPECT_EQ(placeholder.status(), DownloadStatus::NotDownloaded);
    EXPECT_EQ(placeholder.size, 6000);
    EXPECT_TRUE(placeholder.modified.isValid());
    EXPECT_FALSE(QFileInfo::exists(cloudPath("big.bin")));
    EXPECT_TRUE(drive().isUbiquitousItem(cloudPath("big.bin")));
    // `isUbiquitousItem` is false both for a cloud path that no record knows and for a file made
    // outside the cloud folder.
    EXPECT_FALSE(drive().isUbiquitousItem(cloudPath("nothing.bin")));
    EXPECT_FALSE(drive().isUbiquitousItem(makeFile("plain.txt")));
    EXPECT_EQ(drive().resourceValues(cloudPath("big.bin")).value(ubiquity::URLUbiquitousItemDownloadingStatusKey),
              ubiquity::URLStatusNotDownloaded);

    // These tests treat a false return as "request accepted". The download then runs
    // asynchronously, and the wait below watches it.
    ASSERT_FALSE(drive().startDownloadingUbiquitousItem(cloudPath("big.bin")));
    QList<double> seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = record("big.bin");
            // Only strictly rising percentages are kept, so repeated polls that see the same value
            // add nothing. `seen` therefore counts distinct progress steps, not polls.
            if (r && r->downloading && (seen.isEmpty() || r->percentDownloaded > seen.last()))
                seen << r->percentDownloaded;
            return r && r->status() == DownloadStatus::Current;
        },
        10000));
    EXPECT_GE(seen.size(), 3) << "progress is reported along the way";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(QFileInfo(cloudPath("big.bin")).size(), 6000);
    // Besides the length, this checks that real bytes arrived: the tool's `add-size` content
    // starts with this run of letters.
    EXPECT_TRUE(readFile(cloudPath("big.bin")).startsWith("abcdefghij"));
}

TEST_F(SyncEngineTest, LocalEditUploadsWithProgressThenIsUploaded)
{
    // At this rate the 6000-byte upload spans several polls, so at least one poll sees a
    // percentage strictly between 0 and 100.
    ctl({"rate", "3000"});
    writeLocal("note.txt", QByteArray(6000, 'n'));
    bool sawUploading = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = record("note.txt");
            // The flag is latched: once an in-between percentage has been seen, later polls of the
            // finished upload cannot clear it.
            sawUploading = sawUploading || (r && r->uploading && r->percentUploaded > 0 && r->percentUploaded < 100);
            return r && r->isUploaded();
        },
        10000));
    EXPECT_TRUE(sawUploading);
    // `rel` turns a name into the server-side path. The server item's size proves that the whole
    // body arrived.
    const auto server = drive().server().item(rel("note.txt"));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->size, 6000);
    // After its own upload, the local copy counts as Current without any download.
    EXPECT_EQ(record("note.txt")->status(), DownloadStatus::Current);
}

TEST_F(SyncEngineTest, ServerChangeMakesLocalCopyNotCurrentUntilFetched)
{
    ctl({"add", "a.txt", "first"});
    ASSERT_TRUE(waitUntil([&] { return record("a.txt").has_value(); }));
    // `a.txt` starts as a placeholder, so it is fetched once to have a local copy that can fall
    // behind.
    ASSERT_FALSE(drive().startDownloadingUbiquitousItem(cloudPath("a.txt")));
    ASSERT_TRUE(waitUntil([&] { return status("a.txt") == DownloadStatus::Current; }));

    ctl({"change", "a.txt", "second"});
    // A newer server version drops the status to Downloaded. The old local bytes stay in place
    // until another download is asked for.
    ASSERT_TRUE(waitUntil([&] { return status("a.txt") == DownloadStatus::Downloaded; }));
    EXPECT_EQ(readFile(cloudPath("a.txt")), "first");
    ASSERT_FALSE(drive().startDownloadingUbiquitousItem(cloudPath("a.txt")));
    ASSERT_TRUE(waitUntil([&] { return status("a.txt") == DownloadStatus::Current; }));
    EXPECT_EQ(readFile(cloudPath("a.txt")), "second");
}

TEST_F(SyncEngineTest, EditsOnBothSidesKeepBothAndResolveToEitherVersion)
{
    // The same scenario runs twice on different file names, so the second pass starts without the
    // first pass's conflict state.
    for (const bool keepCurrent : {true, false}) {
        SCOPED_TRACE(keepCurrent ? "keep current" : "keep other");
        const QString name = keepCurrent ? "c1.txt" : "c2.txt";
        // A rate of 0 lets the base version upload without throttling. The slow rate is set only
        // for the edit that must be caught in flight.
        ctl({"rate", "0"});
        writeLocal(name, "base");
        ASSERT_TRUE(waitUntil([&] {
            const auto r = record(name);
            return r && r->isUploaded();
        }));
        // A slow upload of the local edit, and the other device saving meanwhile.
        ctl({"rate", "1000"});
        writeLocal(name, QByteArray(3000, 'L'));
        ASSERT_TRUE(waitUntil([&] {
            const auto r = record(name);
            return r && r->uploading;
        }));
        // The other device's change lands while the local upload is still running. The server
        // therefore holds a version that the upload did not start from.
        ctl({"change", name, "remote edit"});
        ctl({"rate", "0"});
        // Expected end state: exactly one unresolved conflict, the local file replaced by the
        // server's current content, and the local edit no longer dirty because it is kept as the
        // other version.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto r = record(name);
                return r && r->unresolvedConflicts == 1 && r->status() == DownloadStatus::Current && !r->dirty;
            },
            10000));
        EXPECT_EQ(readFile(cloudPath(name)), "remote edit");
        const auto current = FileVersion::currentVersionOfItem(cloudPath(name));
        const QList<FileVersion> others = FileVersion::otherVersionsOfItem(cloudPath(name));
        ASSERT_TRUE(current);
        ASSERT_EQ(others.size(), 1);
        EXPECT_EQ(others[0].contents(), QByteArray(3000, 'L'));
        EXPECT_EQ(FileVersion::unresolvedConflictVersionsOfItem(cloudPath(name)).size(), 1);

        // `keepCurrent` picks the server's "remote edit"; otherwise the 3000-byte 'L' conflict
        // version is chosen. It is written over the item, the remaining other versions are
        // removed, and then the conflicts are marked resolved.
        const FileVersion chosen = keepCurrent ? *current : others[0];
        ASSERT_FALSE(chosen.replaceItem(cloudPath(name)));
        ASSERT_FALSE(FileVersion::removeOtherVersionsOfItem(cloudPath(name)));
        for (FileVersion v : FileVersion::unresolvedConflictVersionsOfItem(cloudPath(name)))
            v.setResolved(true);
        const QByteArray expected = keepCurrent ? QByteArray("remote edit") : QByteArray(3000, 'L');
        EXPECT_EQ(readFile(cloudPath(name)), expected);
        EXPECT_TRUE(FileVersion::unresolvedConflictVersionsOfItem(cloudPath(name)).isEmpty());
        // Resolving is not enough on its own. The chosen content must also be uploaded, and the
        // record must reach zero conflicts before the server copy is read.
        ASSERT_TRUE(waitUntil([&] {
            const auto r = record(name);
            return r && r->unresolvedConflicts == 0 && r->isUploaded() && r->status() == DownloadStatus::Current;
        }));
        QByteArray onServer;
        // The 0 and 10000 arguments cover the largest expected content, 3000 bytes, so `onServer`
        // holds the whole current server version.
        drive().server().readVersion(drive().server().item(rel(name))->version, 0, 10000, &onServer);
        EXPECT_EQ(onServer, expected);
    }
}

TEST_F(SyncEngineTest, EvictAndToolRequestsTurnACopyBackIntoAPlaceholder)
{
    ctl({"add", "e.txt", "evict me"});
    ctl({"add", "f.txt", "and me"});
    ASSERT_TRUE(waitUntil([&] { return record("e.txt") && record("f.txt"); }));
    ctl({"download", "f.txt"}); // asked by the tool, done by this device's engine
    // The local request and the tool's request for `f.txt` must both end with a Current copy.
    drive().startDownloadingUbiquitousItem(cloudPath("e.txt"));
    ASSERT_TRUE(waitUntil(
        [&] { return status("e.txt") == DownloadStatus::Current && status("f.txt") == DownloadStatus::Current; }));

    // A local eviction takes effect before the call returns: the file and status are checked with
    // no wait. An eviction asked for through the tool needs the wait below.
    ASSERT_FALSE(drive().evictUbiquitousItem(cloudPath("e.txt")));
    EXPECT_FALSE(QFileInfo::exists(cloudPath("e.txt")));
    EXPECT_EQ(status("e.txt"), DownloadStatus::NotDownloaded);
    ctl({"evict", "f.txt"});
    ASSERT_TRUE(waitUntil([&] { return status("f.txt") == DownloadStatus::NotDownloaded; }));
    EXPECT_FALSE(QFileInfo::exists(cloudPath("f.txt")));
    // Both still exist on the server; eviction is no deletion.
    EXPECT_TRUE(drive().server().item(rel("e.txt")));
    EXPECT_TRUE(drive().server().item(rel("f.txt")));
    // Evicting a path that has no record returns a truthy result, the opposite of success.
    EXPECT_TRUE(drive().evictUbiquitousItem(cloudPath("missing.txt")));
}

TEST_F(SyncEngineTest, SetUbiquitousMovesAFileInAndOut)
{
    const QString outside = makeFile("local.txt", "from documents");
    // Moving a file into the drive removes it from its old place and then uploads it under the new
    // name.
    ASSERT_FALSE(drive().setUbiquitous(true, outside, cloudPath("moved.txt")));
    EXPECT_FALSE(QFileInfo::exists(outside));
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("moved.txt");
        return r && r->isUploaded();
    }));

    const QString back = docPath("back.txt");
    // Moving it back out copies the content to the documents folder. It also removes the item from
    // the server, which the wait confirms.
    ASSERT_FALSE(drive().setUbiquitous(false, cloudPath("moved.txt"), back));
    EXPECT_EQ(readFile(back), "from documents");
    ASSERT_TRUE(waitUntil([&] { return !drive().server().item(rel("moved.txt")); }));
    // Refused: a destination that exists, and a path outside the drive.
    EXPECT_TRUE(drive().setUbiquitous(true, back, cloudPath("x/../../../escape.txt")));
    // Here `back` is both source and destination, so the destination already exists.
    EXPECT_TRUE(drive().setUbiquitous(true, back, back));
}

TEST_F(SyncEngineTest, ServerRenameAndDeleteFollowLocally)
{
    ctl({"add", "old.txt", "content"});
    ASSERT_TRUE(waitUntil([&] { return record("old.txt").has_value(); }));
    drive().startDownloadingUbiquitousItem(cloudPath("old.txt"));
    ASSERT_TRUE(waitUntil([&] { return status("old.txt") == DownloadStatus::Current; }));
    // The rename moves the file into a subfolder the device has not seen before. The local copy
    // follows and stays Current, without a fresh download.
    ctl({"rename", "old.txt", "dir/new.txt"});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(cloudPath("dir/new.txt")); }));
    EXPECT_FALSE(QFileInfo::exists(cloudPath("old.txt")));
    EXPECT_EQ(status("dir/new.txt"), DownloadStatus::Current);
    // Deleting the folder on the server removes the local folder and also the record of the file
    // inside it.
    ctl({"delete", "dir"});
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(cloudPath("dir")); }));
    EXPECT_FALSE(record("dir/new.txt"));
}

TEST_F(SyncEngineTest, SigningOutAnnouncesItselfAndHidesTheContainer)
{
    int changes = 0;
    // The observer is registered under `this` so that `removeObserver(this)` at the end can drop
    // it. The lambda captures the local counter by reference, so a notification after the test
    // returned would touch a dead stack variable.
    NotificationCenter::defaultCenter().addObserver(this, ubiquity::IdentityDidChangeNotification, {},
                                                    [&](const Notification &) { ++changes; });
    EXPECT_FALSE(drive().identityToken().isEmpty());
    ctl({"signout"});
    // Each sign-out or sign-in posts one identity notification, so the counter reads 1 and then 2.
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_TRUE(drive().identityToken().isEmpty());
    EXPECT_TRUE(drive().urlForUbiquityContainerIdentifier().isEmpty());
    ctl({"signin"});
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_FALSE(drive().urlForUbiquityContainerIdentifier().isEmpty());
    NotificationCenter::defaultCenter().removeObserver(this);
}
