// The embedded server on its own: journal replay across instances (as two
// processes see it), base-version checks, versions, moves and share links.
#include "TestHome.h"

#include "platform/ubiquity/EmbeddedCloudServer.h"

#include <QDir>
#include <QFile>
#include <QUrl>

using namespace platform;

class CloudServerTest : public TestHome {
protected:
    QString folder() const { return home() + QStringLiteral("/server"); }
};

TEST_F(CloudServerTest, SecondInstanceSeesChangesFromItsCursorOnly)
{
    EmbeddedCloudServer a(folder()), b(folder());
    ASSERT_FALSE(a.putFile(QStringLiteral("C/Documents/x.txt"), "one", {}, QStringLiteral("A")).error);
    QList<ServerChange> changes;
    const qint64 cursor = b.changesSince(0, &changes);
    // The parent folder comes first, then the file.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].path, QStringLiteral("C/Documents"));
    EXPECT_EQ(changes[1].path, QStringLiteral("C/Documents/x.txt"));

    ASSERT_FALSE(a.move(QStringLiteral("C/Documents/x.txt"), QStringLiteral("C/Documents/sub/y.txt")));
    changes.clear();
    b.changesSince(cursor, &changes);
    ASSERT_EQ(changes.size(), 2); // the new folder, then the move
    EXPECT_EQ(changes[1].kind, ServerChange::Moved);
    EXPECT_EQ(changes[1].toPath, QStringLiteral("C/Documents/sub/y.txt"));
    ASSERT_TRUE(b.item(QStringLiteral("C/Documents/sub/y.txt")));
    EXPECT_FALSE(b.item(QStringLiteral("C/Documents/x.txt")));
    QByteArray data;
    ASSERT_FALSE(b.readVersion(b.item(QStringLiteral("C/Documents/sub/y.txt"))->version, 0, 100, &data));
    EXPECT_EQ(data, "one");
}

TEST_F(CloudServerTest, StaleBaseBecomesUnresolvedVersionAndSameContentIsNoChange)
{
    EmbeddedCloudServer s(folder());
    const QString p = QStringLiteral("C/Documents/n.txt");
    const QString v1 = s.putFile(p, "base", {}, QStringLiteral("A")).item.version;
    const CommitResult second = s.putFile(p, "from B", v1, QStringLiteral("B"));
    ASSERT_FALSE(second.conflict);
    const CommitResult late = s.putFile(p, "from A", v1, QStringLiteral("A"));
    EXPECT_TRUE(late.conflict);
    EXPECT_EQ(late.item.version, second.item.version); // the current one stays
    ASSERT_EQ(late.item.others.size(), 1);
    EXPECT_TRUE(late.item.others[0].unresolved);
    EXPECT_EQ(late.item.others[0].device, QStringLiteral("A"));

    // Re-sending what the server holds is not a conflict, whatever the base.
    const CommitResult same = s.putFile(p, "from B", v1, QStringLiteral("A"));
    EXPECT_FALSE(same.conflict);
    EXPECT_EQ(same.item.version, second.item.version);

    ASSERT_FALSE(s.setResolved(p, late.item.others[0].version));
    EXPECT_EQ(s.item(p)->unresolvedCount(), 0);
    ASSERT_FALSE(s.removeOtherVersions(p));
    EXPECT_TRUE(s.item(p)->others.isEmpty());
}

TEST_F(CloudServerTest, TornJournalTailIsIgnoredAndCutByTheNextWriter)
{
    {
        EmbeddedCloudServer s(folder());
        ASSERT_FALSE(s.putFile(QStringLiteral("C/Documents/a.txt"), "a", {}, {}).error);
    }
    QFile j(folder() + QStringLiteral("/journal.log"));
    ASSERT_TRUE(j.open(QIODevice::Append));
    j.write("P\t99\tC/Documents/ghost.txt\tv99"); // a writer killed mid-line
    j.close();
    EmbeddedCloudServer s(folder());
    EXPECT_FALSE(s.item(QStringLiteral("C/Documents/ghost.txt")));
    ASSERT_FALSE(s.putFile(QStringLiteral("C/Documents/b.txt"), "b", {}, {}).error);
    EmbeddedCloudServer fresh(folder());
    EXPECT_TRUE(fresh.item(QStringLiteral("C/Documents/a.txt")));
    EXPECT_TRUE(fresh.item(QStringLiteral("C/Documents/b.txt")));
    EXPECT_FALSE(fresh.item(QStringLiteral("C/Documents/ghost.txt")));
}

TEST_F(CloudServerTest, PartsOfDeadWritersAreRemovedAndUnfinishedUploadsStayInvisible)
{
    QDir().mkpath(folder() + QStringLiteral("/uploads"));
    QFile dead(folder() + QStringLiteral("/uploads/999999999-1-0.part"));
    ASSERT_TRUE(dead.open(QIODevice::WriteOnly));
    dead.write("half");
    dead.close();
    EmbeddedCloudServer s(folder());
    EXPECT_FALSE(dead.exists());
    QString token;
    ASSERT_FALSE(s.beginUpload(&token));
    ASSERT_FALSE(s.writeUpload(token, "partial"));
    EXPECT_TRUE(s.items().isEmpty());
    EmbeddedCloudServer other(folder()); // our own process still writes: its part stays
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/uploads/") + token + QStringLiteral(".part")));
}

TEST_F(CloudServerTest, ShareLinkServesTheContentUntilItExpires)
{
    EmbeddedCloudServer s(folder());
    ASSERT_FALSE(s.putFile(QStringLiteral("C/Documents/r.txt"), "report", {}, {}).error);
    const ShareLink link = s.shareLink(QStringLiteral("C/Documents/r.txt"), 30);
    ASSERT_FALSE(link.url.isEmpty());
    EXPECT_TRUE(link.url.path().endsWith(QStringLiteral("/r.txt")));
    EXPECT_GT(link.expiration, QDateTime::currentDateTimeUtc().addDays(29));
    QByteArray content;
    ASSERT_FALSE(s.resolveShareLink(link.url, &content));
    EXPECT_EQ(content, "report");

    const ShareLink expired = s.shareLink(QStringLiteral("C/Documents/r.txt"), -1);
    EXPECT_TRUE(s.resolveShareLink(expired.url, &content));
    EXPECT_TRUE(s.resolveShareLink(QUrl(QStringLiteral("clouddrive://share/nope/r.txt")), &content));
    EXPECT_TRUE(s.shareLink(QStringLiteral("C/Documents/missing.txt"), 30).url.isEmpty());
}
