// The iCloud store on the cloud drive, with the control tool as the other device.
#include "TestHome.h"

#include "CloudControl.h"
#include "icloud/RBiCloud.h"
#include "icloud/RBiCloudDocument.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/Document.h"
#include "platform/ubiquity/EmbeddedCloudServer.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ubiquity/SyncEngine.h"
#include "platform/ubiquity/UbiquityKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace platform;
namespace keys = platform::ubiquity;

// Fixture for the shared RBiCloud against the cloud drive, with CloudControl acting as the other
// device. SetUp registers observers that record every posted file notification, starts document
// sync and waits for the first full update before a test begins. The helpers map a bare file name
// to its path and URL under the ubiquitous Documents folder, and look the file up in the query
// results and in the sync engine.
class RBiCloudTest : public TestHome {
protected:
    // One recorded notification: its name and the metadata items it carried as its object, so a
    // test can check both which notifications came and which files they named.
    struct Posted {
        QString name;
        MetadataItemList items;
    };

    void SetUp() override
    {
        TestHome::SetUp();
        cloud = RBiCloud::sharedCloud();
        // The observers are added before sync starts, so the first FilesUbiqueDidFullUpdate cannot
        // be missed; the wait below depends on catching it.
        for (const QString &name : {Notify::FilesUbiqueAdded, Notify::FilesUbiqueDeleted, Notify::FilesUbiqueUpdated,
                                    Notify::FilesUbiqueDidFullUpdate})
            NotificationCenter::defaultCenter().addObserver(this, name, {}, [this](const Notification &n) {
                // Appending in delivery order lets tests compare posted[0], posted[1] and so on
                // against the order of one update.
                posted << Posted{n.name, n.object.value<MetadataItemList>()};
            });
        cloud->setupiCloudDocumentSyncWithUbiquityContainer();
        // The container is made on the server by a worker; the tool needs it.
        platform::CloudDrive::waitForNetworked(10000);
        // If no full update arrives within waitUntil's default timeout, SetUp fails and the test
        // body does not run.
        ASSERT_TRUE(waitUntil([&] { return count(Notify::FilesUbiqueDidFullUpdate) > 0; }));
        // Every path() and url() is built on this folder, so an empty result would point all
        // helpers at the filesystem root.
        docs = cloud->ubiquitousDocumentsDirectoryURL().toLocalFile();
        ASSERT_FALSE(docs.isEmpty());
    }
    void TearDown() override
    {
        // The observer is removed first, so notifications caused by the shutdown steps below are
        // not appended to the fixture's list.
        NotificationCenter::defaultCenter().removeObserver(this);
        // A later test may already have stopped the query, so it is stopped here only when it
        // exists.
        if (cloud->query())
            cloud->query()->stopQuery();
        cloud->removeObserving();
        cloud->clearInfoMap();
        // Pending network work is allowed to settle before the shared drive is shut down, so the
        // next SetUp starts from a new drive.
        CloudDrive::waitForNetworked(10000);
        CloudDrive::shutdownShared();
        TestHome::TearDown();
    }

    // Runs one CloudControl command against the test home and returns its standard output. A
    // nonzero exit code records a failure with the arguments and the error output, but the test
    // keeps going and still receives whatever was written.
    QString ctl(const QStringList &args)
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        EXPECT_EQ(CloudControl(home()).run(args, o, e), 0) << args.join(' ').toStdString() << err.toStdString();
        return out;
    }
    // For example, path("big.bin") gives "<docs>/big.bin"; nested names such as "a/b.txt" are not
    // split.
    QString path(const QString &name) const { return docs + QLatin1Char('/') + name; }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(path(name)); }
    int count(const QString &name) const
    {
        // Counts every notification with this name recorded since `posted` was last cleared,
        // whatever files it named.
        return int(std::count_if(posted.begin(), posted.end(), [&](const Posted &p) { return p.name == name; }));
    }
    // Compares whole paths against the current query results, so the result stays null until the
    // query has reported the file.
    MetadataItemPtr item(const QString &name) const
    {
        for (const MetadataItemPtr &i : cloud->currentResults())
            if (i->path() == path(name))
                return i;
        return nullptr;
    }
    // Matching on "/" plus the name keeps "a.txt" from matching "/ba.txt", which ends in "a.txt"
    // but not in "/a.txt".
    bool postedWith(const QString &notification, const QString &name) const
    {
        for (const Posted &p : posted)
            if (p.name == notification)
                for (const MetadataItemPtr &i : p.items)
                    if (i->path().endsWith(QLatin1Char('/') + name))
                        return true;
        return false;
    }
    // Empty when the sync engine holds no record for the path, for example after a deletion from
    // the server.
    std::optional<SyncItem> record(const QString &name) { return CloudDrive::shared().syncItem(path(name)); }
    // Waits for the query to list the file, starts the download, then waits for download state 0.
    // The ASSERTs return only from this helper, so a caller carries on after a failed download.
    void download(const QString &name)
    {
        ASSERT_TRUE(waitUntil([&] { return item(name) != nullptr; }));
        CloudDrive::shared().startDownloadingUbiquitousItem(path(name));
        ASSERT_TRUE(waitUntil([&] { return cloud->checkFileDownloadState(url(name)) == 0; }));
    }

    RBiCloud *cloud = nullptr;
    QString docs;
    QList<Posted> posted;
};

// Shows that a file added on the server is listed with download state 2 in both the metadata and
// URL checks. Downloading it then passes through state 3, with a rising percentage, to state 0.
TEST_F(RBiCloudTest, ServerAdditionArrivesAsNotDownloadedAndDownloadsThroughThreeToZero)
{
    // The transfer rate is throttled so that 10000 bytes take long enough for several state-3
    // polls.
    ctl({"rate", "5000"});
    ctl({"add-size", "big.bin", "10000"});
    ASSERT_TRUE(waitUntil([&] { return postedWith(Notify::FilesUbiqueAdded, "big.bin"); }));
    const MetadataItemPtr big = item("big.bin");
    ASSERT_TRUE(big);
    EXPECT_EQ(cloud->checkFileDownloadStateMeta(big), 2);
    EXPECT_EQ(cloud->checkFileDownloadState(url("big.bin")), 2);

    ASSERT_TRUE(cloud->downloadFileIfNotAvailable(url("big.bin")));
    QList<int> codes;
    QList<double> percents;
    // Each poll appends the code only when it changes and the percentage only when it rises. For
    // example, polls giving 2,3,3,3,0 record codes {2,3,0}.
    ASSERT_TRUE(waitUntil(
        [&] {
            const int code = cloud->checkFileDownloadStateMeta(big);
            if (codes.isEmpty() || codes.last() != code)
                codes << code;
            const double p = big->valueForAttribute(keys::UbiquitousItemPercentDownloadedKey).toDouble();
            if (code == 3 && (percents.isEmpty() || p > percents.last()))
                percents << p;
            return code == 0;
        },
        10000));
    // States before the first 3 may vary, but from the first 3 on, the only allowed sequence is 3
    // followed by 0.
    EXPECT_EQ(codes.mid(codes.indexOf(3)), (QList<int>{3, 0}));
    // Because only rising values are recorded, the list is sorted by construction. At least two
    // entries proves that progress was reported more than once.
    EXPECT_GE(percents.size(), 2);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_FALSE(cloud->downloadFileIfNotAvailable(url("big.bin"))) << "only code 2 starts a download";
    EXPECT_EQ(QFileInfo(path("big.bin")).size(), 10000);
}

// Shows that a local save reports upload state 1 and then 0. It also shows that a later server
// change gives download state 1, which downloadFileIfNotAvailable does not act on; an explicit
// download is needed to fetch it.
TEST_F(RBiCloudTest, LocalSaveUploadsThenIsUploadedAndServerChangeGivesCodeOne)
{
    ctl({"rate", "4000"});
    platform::Error saveError;
    bool saved = false;
    cloud->saveAndCloseDocumentWithURL(
        url("mine.txt"), QByteArray(8000, 'm'),
        [&](std::shared_ptr<Document> doc, const QByteArray &data, const platform::Error &e) {
            saved = doc && data.size() == 8000;
            saveError = e;
        });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    EXPECT_FALSE(saveError);
    QList<int> codes;
    ASSERT_TRUE(waitUntil(
        [&] {
            const int code = cloud->checkFileUploadState(url("mine.txt"));
            if (codes.isEmpty() || codes.last() != code)
                codes << code;
            return code == 0;
        },
        10000));
    // Exactly {1, 0}: the throttled upload must be seen in progress at least once, and no other
    // state may appear.
    EXPECT_EQ(codes, (QList<int>{1, 0}));
    ASSERT_TRUE(waitUntil([&] { return item("mine.txt") && cloud->checkFileUploadStateMeta(item("mine.txt")) == 0; }));

    // The rate is reset to 0 before the server-side change.
    ctl({"rate", "0"});
    ctl({"change", "mine.txt", "theirs"});
    ASSERT_TRUE(waitUntil([&] { return cloud->checkFileDownloadStateMeta(item("mine.txt")) == 1; }));
    EXPECT_EQ(cloud->checkFileDownloadState(url("mine.txt")), 1);
    EXPECT_FALSE(cloud->downloadFileIfNotAvailable(url("mine.txt")));
    CloudDrive::shared().startDownloadingUbiquitousItem(path("mine.txt"));
    ASSERT_TRUE(waitUntil([&] { return cloud->checkFileDownloadStateMeta(item("mine.txt")) == 0; }));
    EXPECT_EQ(readFile(path("mine.txt")), "theirs");
}

// Creates a conflict for each choice: a throttled local save is still uploading when the server
// changes the same file. The conflict is then resolved with versions[choice]. Index 0, the current
// version, holds the server's "there", and index 1 holds the local 3000 bytes.
TEST_F(RBiCloudTest, EditsOnBothSidesAreInConflictAndEitherVersionResolves)
{
    for (const int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        const QString name = QStringLiteral("conflict%1.txt").arg(choice);
        // An empty file is created and uploaded first, so the server and the local save share a
        // version to diverge from.
        QFile(path(name)).open(QIODevice::WriteOnly);
        ASSERT_TRUE(waitUntil([&] { return cloud->checkFileUploadState(url(name)) == 0; }));
        ctl({"rate", "1000"});
        bool saved = false;
        cloud->saveAndCloseDocumentWithURL(url(name), QByteArray(3000, 'H'),
                                           [&](auto, const QByteArray &, const platform::Error &) { saved = true; });
        // The server's change must land while the engine's record still shows the upload in
        // progress; otherwise the save would simply be overwritten rather than put in conflict.
        ASSERT_TRUE(waitUntil([&] { return saved && record(name) && record(name)->uploading; }));
        ctl({"change", name, "there"});
        ctl({"rate", "0"});
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto r = record(name);
                // The test waits until the conflict is fully settled: one unresolved conflict,
                // nothing dirty, and the local copy current.
                return r && r->unresolvedConflicts == 1 && !r->dirty && r->status() == DownloadStatus::Current;
            },
            10000));

        QString text;
        std::optional<int> state;
        cloud->documentStateForFile(path(name), [&](std::optional<int> s, const QString &t, const platform::Error &) {
            state = s;
            text = t;
        });
        EXPECT_EQ(text, "Document is in conflict");
        ASSERT_TRUE(state);
        EXPECT_EQ(RBiCloud::stringForState(*state), "In Conflict");
        const auto versions = cloud->findUnresolvedConflictingVersionsOfFile(path(name));
        ASSERT_TRUE(versions);
        ASSERT_EQ(versions->size(), 2);
        EXPECT_TRUE(versions->at(0).isCurrent());

        const QByteArray expected = choice == 0 ? QByteArray("there") : QByteArray(3000, 'H');
        cloud->resolveConflictForFile(path(name), versions->at(choice));
        // updateFiles runs before the file is read back, so the content is checked after the
        // resolution has been picked up.
        cloud->updateFiles();
        EXPECT_EQ(readFile(path(name)), expected);
        EXPECT_TRUE(FileVersion::unresolvedConflictVersionsOfItem(path(name)).isEmpty());
        ASSERT_TRUE(waitUntil([&] {
            const auto r = record(name);
            return r && !r->dirty && r->unresolvedConflicts == 0;
        }));
        // The state comes from the engine's record (the server is not asked).
        cloud->documentStateForFile(path(name),
                                    [&](std::optional<int>, const QString &t, const platform::Error &) { text = t; });
        EXPECT_EQ(text, "Document state is normal");
        QByteArray onServer;
        auto &server = CloudDrive::shared().server();
        // Reads from offset 0 up to 10000 bytes of the item's current server version. That is more
        // than either candidate, which is 5 or 3000 bytes, so the comparison sees the whole
        // version.
        server.readVersion(server.item(CloudDrive::shared().relativePath(path(name)))->version, 0, 10000, &onServer);
        EXPECT_EQ(onServer, expected);
    }
}

// Shows that changes gathered into one query update are posted as Added, then Deleted, then
// Updated, and that a removal-only update posts only Deleted.
TEST_F(RBiCloudTest, OneUpdatePostsAddedDeletedUpdatedInThatOrder)
{
    ctl({"add", "gone.txt", "1"});
    ctl({"add", "changes.txt", "1"});
    ASSERT_TRUE(waitUntil([&] { return item("gone.txt") && item("changes.txt"); }));
    // While updates are disabled, the three server changes below accumulate into a single update.
    cloud->query()->disableUpdates();
    ctl({"add", "new.txt", "1"});
    ctl({"delete", "gone.txt"});
    ctl({"change", "changes.txt", "22"});
    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("changes.txt");
        // A size of 2 means the engine has the new "22" content, so all three changes are known
        // before updates resume.
        return record("new.txt") && !record("gone.txt") && r && r->size == 2;
    }));
    // Cleared just before enabling, so indices 0 to 2 belong to this one update and no earlier
    // one.
    posted.clear();
    cloud->query()->enableUpdates();
    ASSERT_TRUE(waitUntil([&] { return count(Notify::FilesUbiqueUpdated) == 1; }));
    ASSERT_GE(posted.size(), 3);
    EXPECT_EQ(posted[0].name, Notify::FilesUbiqueAdded);
    EXPECT_EQ(posted[1].name, Notify::FilesUbiqueDeleted);
    EXPECT_EQ(posted[2].name, Notify::FilesUbiqueUpdated);
    EXPECT_TRUE(postedWith(Notify::FilesUbiqueAdded, "new.txt"));
    EXPECT_TRUE(postedWith(Notify::FilesUbiqueDeleted, "gone.txt"));
    EXPECT_TRUE(postedWith(Notify::FilesUbiqueUpdated, "changes.txt"));

    // Only removals: exactly one notification of the three.
    posted.clear();
    ctl({"delete", "new.txt"});
    ASSERT_TRUE(waitUntil([&] { return count(Notify::FilesUbiqueDeleted) == 1; }));
    EXPECT_EQ(count(Notify::FilesUbiqueAdded) + count(Notify::FilesUbiqueUpdated), 0);
    EXPECT_EQ(posted[0].items.size(), 1);
}

// Shows that a separately constructed RBiCloud tracks its own results but posts no notifications.
// The fixture's observers stay registered, so an empty `posted` shows that this instance posted
// nothing.
TEST_F(RBiCloudTest, NonSharedInstanceUpdatesItsListsButPostsNothing)
{
    // The shared instance's query is stopped so that any notification could only come from
    // `other`.
    cloud->query()->stopQuery();
    RBiCloud other;
    other.setupiCloudDocumentSyncWithUbiquityContainer();
    ASSERT_TRUE(
        waitUntil([&] { return other.query() && other.query()->isStarted() && !other.query()->isGathering(); }));
    posted.clear();
    ctl({"add", "quiet.txt", "q"});
    ASSERT_TRUE(waitUntil([&] { return other.currentResults().size() == 1; }));
    other.updateFiles();
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(other.previousResults().size(), 1);
}

// Shows that after sign-out, updates, size and existence queries, and document reads and writes
// all do nothing, and each callback still reports an error once. After signing in again, sizes are
// reported again.
TEST_F(RBiCloudTest, SignedOutTheStoreDoesNothing)
{
    ctl({"add", "kept.txt", "k"});
    download("kept.txt");
    cloud->updateFiles();
    // The result count is captured before sign-out, so it can be shown to stay unchanged
    // afterwards.
    const int lists = cloud->currentResults().size();
    ctl({"signout"});
    ASSERT_TRUE(waitUntil([&] { return !cloud->checkCloudAvailability(); }));
    posted.clear();
    cloud->updateFiles();
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(cloud->currentResults().size(), lists);
    EXPECT_FALSE(cloud->fileSize(path("kept.txt")));
    EXPECT_FALSE(cloud->doesFileExistInCloud(path("kept.txt")));
    // Reading and writing a document still end, with an error, and touch nothing.
    struct Outcome {
        int calls = 0;
        bool hasDocument = false;
        QByteArray data;
        platform::Error error;
    };
    Outcome read, written, created;
    // The local `record` hides the fixture's method of the same name. It returns a callback that
    // writes into the given Outcome, so each of the three calls below fills its own Outcome.
    const auto record = [](Outcome &o) {
        return [&o](auto doc, const QByteArray &d, const platform::Error &e) {
            ++o.calls;
            o.hasDocument = doc != nullptr;
            o.data = d;
            o.error = e;
        };
    };
    cloud->retrieveCloudDocumentWithURL(url("kept.txt"), record(read));
    cloud->saveAndCloseDocumentWithURL(url("kept.txt"), "replaced", record(written));
    cloud->saveAndCloseDocumentWithURL(url("new.txt"), "new", record(created));
    // The call counts are streamed on failure, showing which of the three callbacks never came.
    ASSERT_TRUE(waitUntil([&] { return read.calls && written.calls && created.calls; }, 5000))
        << read.calls << written.calls << created.calls;
    for (const Outcome *o : {&read, &written, &created}) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_TRUE(o->error);
        EXPECT_FALSE(o->error.description.isEmpty());
        EXPECT_FALSE(o->hasDocument);
        EXPECT_TRUE(o->data.isEmpty());
    }
    QFile kept(path("kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("k"));
    EXPECT_FALSE(QFileInfo::exists(path("new.txt")));
    ctl({"signin"});
    ASSERT_TRUE(waitUntil([&] { return cloud->checkCloudAvailability(); }));
    // 1 is the length of "k", the content added at the start.
    EXPECT_EQ(cloud->fileSize(path("kept.txt")), std::optional<quint64>(1));
    EXPECT_FALSE(cloud->fileSize(path("missing.txt")));
}

// Shows that when a plain file sits where the Documents folder belongs, asking for the folder's
// URL replaces it with a directory at the same path.
TEST_F(RBiCloudTest, DocumentsFolderReplacesAPlainFileNamedDocuments)
{
    ASSERT_TRUE(QDir(docs).removeRecursively());
    QFile plain(docs);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a folder");
    plain.close();
    EXPECT_EQ(cloud->ubiquitousDocumentsDirectoryURL().toLocalFile(), docs);
    EXPECT_TRUE(QFileInfo(docs).isDir());
}

// Covers every outcome of retrieveCloudDocumentWithURL: a missing file, an existing file, a
// directory at the path, and an empty URL.
TEST_F(RBiCloudTest, ReadingDocuments)
{
    // A missing URL becomes an empty document.
    bool done = false;
    QByteArray got = "unset";
    platform::Error error;
    cloud->retrieveCloudDocumentWithURL(url("fresh.txt"), [&](auto doc, const QByteArray &d, const platform::Error &e) {
        done = doc != nullptr;
        got = d;
        error = e;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(error);
    // Reading a missing URL also creates the file on disk.
    EXPECT_TRUE(QFileInfo(path("fresh.txt")).isFile());

    // An existing file comes whole; a path that cannot be read gives code 200.
    QFile f(path("there.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("whole content");
    f.close();
    done = false;
    cloud->retrieveCloudDocumentWithURL(url("there.txt"), [&](auto, const QByteArray &d, const platform::Error &e) {
        done = true;
        got = d;
        error = e;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(got, "whole content");
    EXPECT_FALSE(error);

    // A directory named like a document cannot be read as one, which gives the error 200 checked
    // below.
    QDir().mkpath(path("folder.txt"));
    done = false;
    cloud->retrieveCloudDocumentWithURL(url("folder.txt"), [&](auto, const QByteArray &d, const platform::Error &e) {
        done = true;
        got = d;
        error = e;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(error.code, 200);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_EQ(error.userInfo.value("FileURL").toUrl(), url("folder.txt"));

    // No URL: code 1 at once.
    error = {};
    cloud->retrieveCloudDocumentWithURL(QUrl(), [&](auto, const QByteArray &, const platform::Error &e) { error = e; });
    // No waitUntil is needed: the callback has already run when the call returns.
    EXPECT_EQ(error.code, 1);
    error = {};
    cloud->saveAndCloseDocumentWithURL(QUrl(), "x",
                                       [&](auto, const QByteArray &, const platform::Error &e) { error = e; });
    EXPECT_EQ(error.code, 1);
}

// Shows that a completed read leaves the document closed, with no security-scoped access still
// held. It also shows that two stop calls in a row after one start end with the URL unscoped.
TEST_F(RBiCloudTest, DocumentReadEndsItsSecurityScopedAccess)
{
    QFile f(path("scoped.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    auto doc = std::make_shared<RBiCloudDocument>(path("scoped.txt"));
    bool done = false;
    QByteArray data;
    doc->dataWithCallbackQueue({}, [&](const QByteArray &d, const platform::Error &) {
        data = d;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(data, "abc");
    EXPECT_FALSE(doc->isFileURLSecurityScoped());
    EXPECT_TRUE(doc->isClosed());
    doc->ensureStartAccessingSecurityScopedResource();
    EXPECT_TRUE(doc->isFileURLSecurityScoped());
    doc->stopAccessingSecurityScopedResource();
    doc->stopAccessingSecurityScopedResource();
    EXPECT_FALSE(doc->isFileURLSecurityScoped());
}

// Covers rename, share and delete by path. The rename and delete callbacks are checked right after
// each call, so the tests rely on them running before the call returns; sharing is asynchronous.
TEST_F(RBiCloudTest, RenameShareAndDeleteByPath)
{
    ctl({"add", "r.txt", "report"});
    ctl({"add", "placeholder.txt", "p"});
    download("r.txt");
    // A non-empty placeholder error, so EXPECT_FALSE below passes only if the callback actually
    // ran and cleared it.
    platform::Error error = Error::make("unset", 9, {});
    cloud->renameOriginalDocument(path("r.txt"), "s.txt", [&](const platform::Error &e) { error = e; });
    EXPECT_FALSE(error);
    EXPECT_EQ(readFile(path("s.txt")), "report");
    auto &drive = CloudDrive::shared();
    EXPECT_TRUE(drive.server().item(drive.relativePath(path("s.txt"))));
    cloud->renameOriginalDocument(path("s.txt"), "placeholder.txt", [&](const platform::Error &e) { error = e; });
    EXPECT_TRUE(error) << "a name in use";

    QUrl link;
    QDateTime expires;
    cloud->shareDocument(path("s.txt"), [&](const QUrl &u, const QDateTime &d, const platform::Error &) {
        link = u;
        expires = d;
    });
    EXPECT_TRUE(link.isEmpty()) << "the server is asked by a worker; the answer comes on the main queue";
    ASSERT_TRUE(waitUntil([&] { return !link.isEmpty(); }));
    // A margin of 29 days checks that the link expires after at least that long.
    EXPECT_GT(expires, QDateTime::currentDateTimeUtc().addDays(29));
    QByteArray shared;
    // resolveShareLink returns an error value, so false means the link resolved and `shared` holds
    // the shared file's bytes.
    EXPECT_FALSE(drive.server().resolveShareLink(link, &shared));
    EXPECT_EQ(shared, "report");

    // placeholder.txt is never downloaded, so the loop deletes one downloaded, renamed file and
    // one file known only from the query.
    ASSERT_TRUE(waitUntil([&] { return item("placeholder.txt") != nullptr; }));
    for (const QString &name : {QStringLiteral("s.txt"), QStringLiteral("placeholder.txt")}) {
        cloud->deleteDocument(path(name), [&](const platform::Error &e) { error = e; });
        EXPECT_FALSE(error) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(name)));
        EXPECT_FALSE(drive.server().item(drive.relativePath(path(name))));
    }
}

// Shows that the info cache is keyed by object identity and checks the path helpers against docs.
// It also checks that a file under the app's local documents() is outside the container and gets
// download state -2.
TEST_F(RBiCloudTest, CacheAndPathHelpers)
{
    auto a = std::make_shared<MetadataItem>(path("a"));
    auto info = FileInfo::create();
    cloud->setInfo(info, a);
    EXPECT_EQ(cloud->infoForObject(a), info);
    EXPECT_FALSE(cloud->infoForObject(std::make_shared<MetadataItem>(path("a")))) << "keys are objects, not paths";
    cloud->deleteInfoForObject(a);
    EXPECT_FALSE(cloud->infoForObject(a));

    // The name is taken relative to the Documents folder and keeps a leading slash:
    // "<docs>/a/b.txt" becomes "/a/b.txt".
    EXPECT_EQ(cloud->ubiRelativeFileName(url("a/b.txt")), "/a/b.txt");
    EXPECT_EQ(cloud->getDocURL("x.txt"), url("x.txt"));
    EXPECT_TRUE(cloud->fileInAppContainer(url("a/b.txt")));
    EXPECT_FALSE(cloud->fileInAppContainer(QUrl::fromLocalFile(documents() + "/b.txt")));
    EXPECT_EQ(cloud->checkFileDownloadState(QUrl::fromLocalFile(documents() + "/local.txt")), -2);
}

// Checks file naming and state names. With "Report" and "Report 1" taken, false gives "Report
// 2.txt", while true gives "Report.txt" even though it is taken. A lowercase "report.txt" does not
// block "Report.txt", so names are compared case-sensitively.
TEST(RBiCloudTexts, NamingRuleAndStateNames)
{
    const QList<QUrl> urls = {QUrl::fromLocalFile("/c/Report.txt"), QUrl::fromLocalFile("/c/Report 1.txt")};
    EXPECT_EQ(RBiCloud::getDocFilename(urls, "Report", false, "txt"), "Report 2.txt");
    EXPECT_EQ(RBiCloud::getDocFilename(urls, "Report", true, "txt"), "Report.txt");
    EXPECT_EQ(RBiCloud::getDocFilename({QUrl::fromLocalFile("/c/report.txt")}, "Report", false, "txt"), "Report.txt");
    // State names are joined with ", ". 3 is 1 plus 2, which adds "In Conflict" to "Closed"; 15 is
    // 3 plus 12, which lists all four names.
    const std::pair<int, const char *> states[] = {{0, "Normal"},
                                                   {1, "Closed"},
                                                   {3, "Closed, In Conflict"},
                                                   {12, "Saving error, Editing disabled"},
                                                   {15, "Closed, In Conflict, Saving error, Editing disabled"}};
    for (const auto &[state, text] : states)
        EXPECT_EQ(RBiCloud::stringForState(state), text) << state;
}
