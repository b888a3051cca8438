// The metadata query over the drive: gathering, batched incremental updates
// on the main thread, suspension, scopes, predicates and attributes.
#include "CloudTestHome.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ubiquity/UbiquityKeys.h"

#include <QUrl>

using namespace platform;
namespace keys = platform::ubiquity;

// Records the query notifications in order as start, finish and update. For each update it also
// keeps the added, changed and removed file names, and whether it came on the main thread.
class MetadataQueryTest : public CloudTestHome {
protected:
    struct Update {
        QStringList added, changed, removed;
        bool onMain = false;
    };
    void SetUp() override
    {
        CloudTestHome::SetUp();
        auto &nc = NotificationCenter::defaultCenter();
        // Observers are registered with this as owner, so TearDown can remove them all in one
        // call.
        nc.addObserver(this, MetadataQuery::DidStartGatheringNotification, {},
                       [this](const Notification &) { m_events << "start"; });
        nc.addObserver(this, MetadataQuery::DidFinishGatheringNotification, {},
                       [this](const Notification &) { m_events << "finish"; });
        nc.addObserver(this, MetadataQuery::DidUpdateNotification, {}, [this](const Notification &n) {
            Update u;
            u.onMain = Dispatch::isMainThread();
            auto names = [&](const QString &key) {
                QStringList out;
                for (const MetadataItemPtr &i : n.userInfo.value(key).value<MetadataItemList>())
                    out << i->valueForAttribute(keys::ItemFSNameKey).toString();
                // Sorted so comparisons do not depend on the order of items within a batch.
                out.sort();
                return out;
            };
            u.added = names(MetadataQuery::UpdateAddedItemsKey);
            u.changed = names(MetadataQuery::UpdateChangedItemsKey);
            u.removed = names(MetadataQuery::UpdateRemovedItemsKey);
            m_updates << u;
            m_events << "update";
        });
    }
    void TearDown() override
    {
        // Observers are removed first, since their handlers capture this fixture.
        NotificationCenter::defaultCenter().removeObserver(this);
        CloudTestHome::TearDown();
    }
    // Result names in the query's own order, left unsorted so tests can check that order.
    QStringList names(const MetadataQuery &q)
    {
        QStringList out;
        for (const MetadataItemPtr &i : q.results())
            out << i->valueForAttribute(keys::ItemFSNameKey).toString();
        return out;
    }
    // True if any update so far listed the name in the field; any field other than added or
    // changed means removed.
    bool seen(const QString &field, const QString &name)
    {
        for (const Update &u : m_updates)
            if ((field == "added" ? u.added : field == "changed" ? u.changed : u.removed).contains(name))
                return true;
        return false;
    }

    QStringList m_events;
    QList<Update> m_updates;
};

TEST_F(MetadataQueryTest, GathersSortedResultsThenReportsEachKindOfChangeOnTheMainThread)
{
    // Added out of order, so the gathered results show that the query sorts them by name.
    ctl({"add", "b.txt", "b"});
    ctl({"add", "a.txt", "a"});
    ctl({"add", "c.txt", "c"});
    // rel("") is the Documents folder path, so this waits for the engine to list three items
    // there.
    ASSERT_TRUE(waitUntil([&] { return engine().items(rel("")).size() == 3; }));
    MetadataQuery q;
    // A 0.1 s batching interval keeps the waits for updates short.
    q.setNotificationBatchingInterval(0.1);
    ASSERT_TRUE(q.startQuery());
    ASSERT_TRUE(waitUntil([&] { return m_events.contains("finish"); }));
    // The first two events must be start, then finish.
    EXPECT_EQ(m_events.mid(0, 2), (QStringList{"start", "finish"}));
    EXPECT_EQ(names(q), (QStringList{"a.txt", "b.txt", "c.txt"}));

    ctl({"add", "d.txt", "d"});
    ctl({"delete", "b.txt"});
    ctl({"change", "c.txt", "changed"});
    ASSERT_TRUE(
        waitUntil([&] { return seen("added", "d.txt") && seen("removed", "b.txt") && seen("changed", "c.txt"); }));
    // Every update, not just the last one, must arrive on the main thread.
    for (const Update &u : m_updates)
        EXPECT_TRUE(u.onMain);
    EXPECT_EQ(names(q), (QStringList{"a.txt", "c.txt", "d.txt"}));
    // A changed item is the same object, with fresh attributes.
    EXPECT_EQ(q.resultAtIndex(1)->valueForAttribute(keys::ItemFSSizeKey).toULongLong(), 7u);
}

TEST_F(MetadataQueryTest, ChangesWithinOneIntervalArriveAsOneBatchAndWaitWhileSuspended)
{
    MetadataQuery q;
    // The 0.6 s interval is long enough for the bulk add of a folder and three files to arrive as
    // one batch.
    q.setNotificationBatchingInterval(0.6);
    q.startQuery();
    ASSERT_TRUE(waitUntil([&] { return m_events.contains("finish"); }));
    ctl({"bulk-add", "batch", "3"});
    ASSERT_TRUE(waitUntil([&] { return q.resultCount() == 4; })); // the folder and three files
    // Exactly one update, so the four additions were merged into it.
    ASSERT_EQ(m_updates.size(), 1);
    EXPECT_EQ(m_updates[0].added.size(), 4);

    // With updates disabled, changes are held rather than dropped, as the second update below
    // shows.
    q.disableUpdates();
    ctl({"add", "late.txt", "x"});
    ASSERT_TRUE(waitUntil([&] { return record("late.txt").has_value(); }));
    // A never-true predicate makes this a plain 1000 ms wait, longer than the 0.6 s interval, so a
    // batch would have been sent if updates were on.
    waitUntil([] { return false; }, 1000); // a full interval and more passes with updates off
    EXPECT_EQ(m_updates.size(), 1);
    q.enableUpdates();
    ASSERT_TRUE(waitUntil([&] { return m_updates.size() == 2; }));
    EXPECT_EQ(m_updates[1].added, QStringList{"late.txt"});

    q.stopQuery();
    ctl({"add", "after-stop.txt", "x"});
    ASSERT_TRUE(waitUntil([&] { return record("after-stop.txt").has_value(); }));
    // No update may come for the new file after stopQuery; this is checked over an 800 ms wait.
    waitUntil([] { return false; }, 800);
    EXPECT_EQ(m_updates.size(), 2);
}

TEST_F(MetadataQueryTest, ScopesPredicateAndAttributes)
{
    // A second container, Writer, whose document appears only in the query that also searches
    // external documents.
    ctl({"container-add", "iCloud.org.example.Writer", "Writer"});
    ctl({"add", "iCloud~org~example~Writer/Documents/w.txt", "theirs"});
    ctl({"add", "own.txt", "mine"});
    ctl({"add", "sub/deep.txt", "deep"});
    ASSERT_TRUE(waitUntil(
        [&] { return engine().item("iCloud~org~example~Writer/Documents/w.txt") && record("sub/deep.txt"); }));

    MetadataQuery own;
    own.startQuery();
    MetadataQuery both;
    // both searches this app's documents and the accessible external ones.
    both.setSearchScopes({keys::UbiquitousDocumentsScope, keys::AccessibleUbiquitousExternalDocumentsScope});
    both.startQuery();
    MetadataQuery folder;
    // folder holds only direct children of Documents: sub is included, but deep.txt inside it is
    // not.
    folder.setPredicate(MetadataPredicate::inFolder(cloudDocs()));
    folder.startQuery();
    ASSERT_TRUE(waitUntil([&] { return m_events.count("finish") == 3; }));
    // The default scope gives this container's items only, including the folder sub.
    EXPECT_EQ(names(own), (QStringList{"own.txt", "sub", "deep.txt"}));
    // Four: the three items of this container plus w.txt.
    EXPECT_EQ(names(both).size(), 4);
    EXPECT_EQ(names(folder), (QStringList{"own.txt", "sub"}));

    MetadataItemPtr theirs, mine;
    for (const MetadataItemPtr &i : both.results()) {
        if (i->path().contains("Writer"))
            theirs = i;
        else if (i->path().endsWith("own.txt"))
            mine = i;
    }
    ASSERT_TRUE(theirs && mine);
    EXPECT_TRUE(theirs->valueForAttribute(keys::UbiquitousItemIsExternalDocumentKey).toBool());
    EXPECT_EQ(theirs->valueForAttribute(keys::UbiquitousItemContainerDisplayNameKey).toString(), "Writer");
    EXPECT_FALSE(mine->valueForAttribute(keys::UbiquitousItemIsExternalDocumentKey).toBool());
    EXPECT_EQ(mine->valueForAttribute(keys::UbiquitousItemContainerDisplayNameKey).toString(), "Notes");
    EXPECT_EQ(mine->valueForAttribute(keys::ItemURLKey).toUrl(), QUrl::fromLocalFile(cloudPath("own.txt")));
    EXPECT_EQ(mine->valueForAttribute(keys::ItemContentTypeKey).toString(), "public.plain-text");
    // The control tool added the file as the other device and nothing downloaded it here, so it
    // reports not downloaded.
    EXPECT_EQ(mine->valueForAttribute(keys::UbiquitousItemDownloadingStatusKey).toString(), keys::StatusNotDownloaded);
    const QStringList read = {keys::ItemURLKey,
                              keys::ItemFSNameKey,
                              keys::ItemDisplayNameKey,
                              keys::ItemFSSizeKey,
                              keys::ItemFSCreationDateKey,
                              keys::ItemFSContentChangeDateKey,
                              keys::ItemContentTypeKey,
                              keys::UbiquitousItemDownloadingStatusKey,
                              keys::UbiquitousItemIsDownloadingKey,
                              keys::UbiquitousItemPercentDownloadedKey,
                              keys::UbiquitousItemIsUploadedKey,
                              keys::UbiquitousItemIsUploadingKey,
                              keys::UbiquitousItemPercentUploadedKey,
                              keys::UbiquitousItemIsExternalDocumentKey,
                              keys::UbiquitousItemURLInLocalContainerKey,
                              keys::UbiquitousItemContainerDisplayNameKey};
    // Each of the 16 requested attributes gets a value.
    EXPECT_EQ(mine->valuesForAttributes(read).size(), read.size());
    for (const MetadataItemPtr &i : own.results()) {
        if (i->path().endsWith("/sub")) {
            // A folder reports the folder content type rather than a type taken from a name
            // extension.
            EXPECT_EQ(i->valueForAttribute(keys::ItemContentTypeKey).toString(), "public.folder");
        }
    }
}

TEST_F(MetadataQueryTest, SigningOutEmptiesTheResults)
{
    ctl({"add", "a.txt", "a"});
    ASSERT_TRUE(waitUntil([&] { return record("a.txt").has_value(); }));
    MetadataQuery q;
    q.setNotificationBatchingInterval(0.1);
    q.startQuery();
    ASSERT_TRUE(waitUntil([&] { return q.resultCount() == 1; }));
    // Signing out must empty the results through a removal update, and signing back in must bring
    // the item back.
    ctl({"signout"});
    ASSERT_TRUE(waitUntil([&] { return q.resultCount() == 0 && seen("removed", "a.txt"); }));
    ctl({"signin"});
    ASSERT_TRUE(waitUntil([&] { return q.resultCount() == 1; }));
}
