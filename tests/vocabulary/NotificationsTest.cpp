/*
 * Checks the typed BatchActionFinished helper against the plain notification it posts. A fixture
 * subscribes to the default notification center for the BatchActionFinished name and keeps every
 * notification it receives, so a test can inspect the raw userInfo map and then decode the same
 * notification with read. A second test feeds hand-built notifications to read and shows that it
 * rejects another name, a missing or non-numeric action, and codes below or above the known
 * actions, while a well-formed map built without post still decodes.
 */
#include "TestHome.h"

#include "vocabulary/Notifications.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

// "batchActionFinished" travels as a name, an object and a user info map; the
// typed helper must write what observers of the plain map expect and read
// back exactly what was posted.
class BatchActionFinishedTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        // The observer token is the fixture pointer cast to const void*, and TearDown removes the
        // observer with the same cast pointer.
        platform::NotificationCenter::defaultCenter().addObserver(
            static_cast<const void *>(this), Notify::BatchActionFinished, {},
            [this](const platform::Notification &n) { posted.append(n); });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
        TestHome::TearDown();
    }
    // Appended in posting order, so index i holds the i-th post.
    QList<platform::Notification> posted;
};

TEST_F(BatchActionFinishedTest, PostedFormIsTheWireFormatAndReadsBack)
{
    FileInfoPtr a = FileInfo::create();
    FileInfoPtr b = FileInfo::create();
    // Three posts cover the files argument with two entries, given but empty, and not given at
    // all.
    BatchActionFinished::post(QStringLiteral("browser"), BatchAction::Moved, {a, b});
    BatchActionFinished::post(QStringLiteral("browser"), BatchAction::Renamed, {});
    BatchActionFinished::post(QVariant(), BatchAction::EditorSaved);
    ASSERT_EQ(posted.size(), 3);

    // On the wire the action is its integer code, and Moved is 4.
    EXPECT_EQ(posted[0].userInfo.value(QStringLiteral("action")).toInt(), 4);
    EXPECT_EQ(posted[0].userInfo.value(QStringLiteral("files")).toList().size(), 2);
    const auto moved = BatchActionFinished::read(posted[0]);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->object.toString(), QStringLiteral("browser"));
    EXPECT_EQ(moved->action, BatchAction::Moved);
    ASSERT_EQ(moved->files.size(), 2);
    EXPECT_EQ(moved->files[0], a); // the same entries, not copies
    EXPECT_EQ(moved->files[1], b);

    // Files given empty are still given; files never given are absent.
    const auto renamed = BatchActionFinished::read(posted[1]);
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(renamed->hasFiles);
    EXPECT_TRUE(renamed->files.isEmpty());
    const auto saved = BatchActionFinished::read(posted[2]);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->hasFiles);
    // Files that were never given leave no files key in userInfo, which is what hasFiles being
    // false reflects.
    EXPECT_FALSE(posted[2].userInfo.contains(QStringLiteral("files")));
    EXPECT_EQ(saved->action, BatchAction::EditorSaved);
}

TEST(BatchActionFinishedRead, RefusesWhatIsNotAKnownAction)
{
    const struct {
        const char *name;
        platform::Notification notification;
    } cases[] = {
        {"other name", {Notify::ScrollTableToFile, {}, {{QStringLiteral("action"), 1}}}},
        {"no action", {Notify::BatchActionFinished, {}, {}}},
        {"not a number", {Notify::BatchActionFinished, {}, {{QStringLiteral("action"), QStringLiteral("x")}}}},
        {"below the table", {Notify::BatchActionFinished, {}, {{QStringLiteral("action"), -1}}}},
        {"above the table", {Notify::BatchActionFinished, {}, {{QStringLiteral("action"), 10}}}},
    };
    // Each case breaks one condition that read checks, and read must return nothing for every one
    // of them.
    for (const auto &c : cases)
        EXPECT_FALSE(BatchActionFinished::read(c.notification)) << c.name;
    // Built by hand rather than by post, this map must still decode; code 3 reads as Archived.
    const platform::Notification plain{Notify::BatchActionFinished, {}, {{QStringLiteral("action"), 3}}};
    const auto read = BatchActionFinished::read(plain);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->action, BatchAction::Archived);
}
