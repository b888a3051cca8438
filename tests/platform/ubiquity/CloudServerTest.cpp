// The embedded server on its own: journal replay across instances (as two
// processes see it), base-version checks, versions, moves and share links.
#include "HostilePaths.h"
#include "TestHome.h"

#include "platform/ubiquity/EmbeddedCloudServer.h"
#include "platform/ubiquity/LineJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace platform;

namespace {
// True when a one-field record holding path, encoded, with its last character dropped, decodes
// back to that path; the journal test skips paths failing this.
bool survivesJournal(const QString &path)
{
    return LineJournal::decode(LineJournal::encode({path}).chopped(1)).value(0) == path;
}
} // namespace

class CloudServerTest : public TestHome {
protected:
    // Instances within a test share this folder, as two processes would.
    QString folder() const { return home() + QStringLiteral("/server"); }
};

// Instance a writes; instance b on the same folder replays the journal and sees only the changes
// after its cursor.
TEST_F(CloudServerTest, SecondInstanceSeesChangesFromItsCursorOnly)
{
    EmbeddedCloudServer a(folder()), b(folder());
    ASSERT_FALSE(a.putFile(QStringLiteral("C/Documents/x.txt"), "one", {}, QStringLiteral("A")).error);
    QList<ServerChange> changes;
    // Cursor 0 asks for every change; the returned cursor is where the next call starts.
    const qint64 cursor = b.changesSince(0, &changes);
    // The parent folder comes first, then the file.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].path, QStringLiteral("C/Documents"));
    EXPECT_EQ(changes[1].path, QStringLiteral("C/Documents/x.txt"));

    // Moving into the missing folder sub creates it first, so b sees two changes.
    ASSERT_FALSE(a.move(QStringLiteral("C/Documents/x.txt"), QStringLiteral("C/Documents/sub/y.txt")));
    changes.clear();
    b.changesSince(cursor, &changes);
    ASSERT_EQ(changes.size(), 2); // the new folder, then the move
    EXPECT_EQ(changes[1].kind, ServerChange::Moved);
    EXPECT_EQ(changes[1].toPath, QStringLiteral("C/Documents/sub/y.txt"));
    ASSERT_TRUE(b.item(QStringLiteral("C/Documents/sub/y.txt")));
    EXPECT_FALSE(b.item(QStringLiteral("C/Documents/x.txt")));
    QByteArray data;
    // The moved item keeps the content written before the move.
    ASSERT_FALSE(b.readVersion(b.item(QStringLiteral("C/Documents/sub/y.txt"))->version, 0, 100, &data));
    EXPECT_EQ(data, "one");
}

// A commit based on an outdated version is kept as an unresolved other version instead of
// replacing the current one.
TEST_F(CloudServerTest, StaleBaseBecomesUnresolvedVersionAndSameContentIsNoChange)
{
    EmbeddedCloudServer s(folder());
    const QString p = QStringLiteral("C/Documents/n.txt");
    const QString v1 = s.putFile(p, "base", {}, QStringLiteral("A")).item.version;
    // B commits on v1 first and becomes current.
    const CommitResult second = s.putFile(p, "from B", v1, QStringLiteral("B"));
    ASSERT_FALSE(second.conflict);
    // A also commits on v1, which is now stale.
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

    // Resolving the other version clears the unresolved count; removing other versions empties the
    // list.
    ASSERT_FALSE(s.setResolved(p, late.item.others[0].version));
    EXPECT_EQ(s.item(p)->unresolvedCount(), 0);
    ASSERT_FALSE(s.removeOtherVersions(p));
    EXPECT_TRUE(s.item(p)->others.isEmpty());
}

TEST_F(CloudServerTest, TornJournalTailIsIgnoredAndCutByTheNextWriter)
{
    {
        // Closed at the end of this scope, so the torn line goes onto a finished journal.
        EmbeddedCloudServer s(folder());
        ASSERT_FALSE(s.putFile(QStringLiteral("C/Documents/a.txt"), "a", {}, {}).error);
    }
    QFile j(folder() + QStringLiteral("/journal.log"));
    ASSERT_TRUE(j.open(QIODevice::Append));
    j.write("P\t99\tC/Documents/ghost.txt\tv99"); // a writer killed mid-line
    j.close();
    // Replay ignores a last record that has no line end.
    EmbeddedCloudServer s(folder());
    EXPECT_FALSE(s.item(QStringLiteral("C/Documents/ghost.txt")));
    // This write must cut the torn tail, or its bytes would run into the new record.
    ASSERT_FALSE(s.putFile(QStringLiteral("C/Documents/b.txt"), "b", {}, {}).error);
    // A third instance replays the whole journal: both real files, no ghost.
    EmbeddedCloudServer fresh(folder());
    EXPECT_TRUE(fresh.item(QStringLiteral("C/Documents/a.txt")));
    EXPECT_TRUE(fresh.item(QStringLiteral("C/Documents/b.txt")));
    EXPECT_FALSE(fresh.item(QStringLiteral("C/Documents/ghost.txt")));
}

// On start the server removes a leftover part of a writer that no longer exists, and an upload
// begun but not finished shows no item.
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
    // The token names this process's part file.
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/uploads/") + token + QStringLiteral(".part")));
}

// A link made for 30 days resolves to the file's content; an expired or unknown link fails, and a
// missing file gets an empty URL.
TEST_F(CloudServerTest, ShareLinkServesTheContentUntilItExpires)
{
    EmbeddedCloudServer s(folder());
    ASSERT_FALSE(s.putFile(QStringLiteral("C/Documents/r.txt"), "report", {}, {}).error);
    const ShareLink link = s.shareLink(QStringLiteral("C/Documents/r.txt"), 30);
    ASSERT_FALSE(link.url.isEmpty());
    EXPECT_TRUE(link.url.path().endsWith(QStringLiteral("/r.txt")));
    // An expiration more than 29 days ahead shows the 30 days were applied.
    EXPECT_GT(link.expiration, QDateTime::currentDateTimeUtc().addDays(29));
    QByteArray content;
    ASSERT_FALSE(s.resolveShareLink(link.url, &content));
    EXPECT_EQ(content, "report");

    // A negative day count gives a link already expired.
    const ShareLink expired = s.shareLink(QStringLiteral("C/Documents/r.txt"), -1);
    EXPECT_TRUE(s.resolveShareLink(expired.url, &content));
    EXPECT_TRUE(s.resolveShareLink(QUrl(QStringLiteral("clouddrive://share/nope/r.txt")), &content));
    EXPECT_TRUE(s.shareLink(QStringLiteral("C/Documents/missing.txt"), 30).url.isEmpty());
}

// Every call that names a path refuses the hostile ones; nothing outside the
// server's own folder is read or written, and the state holds no such path.
TEST_F(CloudServerTest, RefusesHostilePathsOnEveryCall)
{
    // A file outside the server's folder, which must stay unread and unchanged.
    const QString secret = makeFile(QStringLiteral("secret.txt"), "private");
    EmbeddedCloudServer s(folder());
    ASSERT_FALSE(s.addContainer({QStringLiteral("iCloud.org.example.Notes"), QStringLiteral("Notes")}));
    const QString good = hostile::Docs + "good.txt";
    ASSERT_FALSE(s.putFile(good, "good", {}, QStringLiteral("A")).error);
    // Each call that names a path must refuse every hostile one.
    for (const hostile::Case &c : hostile::paths()) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(s.putFile(c.path, "evil", {}, QStringLiteral("A")).error);
        EXPECT_TRUE(s.putMany({{c.path, "evil"}}, QStringLiteral("A")));
        EXPECT_TRUE(s.makeDirectory(c.path));
        EXPECT_TRUE(s.move(good, c.path));
        EXPECT_TRUE(s.addOtherVersion(c.path, "evil", QStringLiteral("A"), true));
    }
    // Identifiers that climb, hold a slash or are empty are refused as containers.
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral(".."), QStringLiteral("a/b"), QString()})
        EXPECT_TRUE(s.addContainer({id, QStringLiteral("Evil")})) << id.toStdString();
    // A version name is a file name in the server's folder too.
    QByteArray data;
    // A version name climbing out of the folder is refused and fills nothing.
    EXPECT_TRUE(s.readVersion(QStringLiteral("../../Documents/secret.txt"), 0, 100, &data));
    EXPECT_TRUE(data.isEmpty());

    ASSERT_TRUE(s.item(good));
    // Only the container's Documents folder and good.txt exist afterward.
    for (const ServerItem &it : s.items())
        EXPECT_TRUE(it.path == hostile::Folder + "/Documents" || it.path == good) << it.path.toStdString();
    EXPECT_EQ(s.containers().size(), 1);
    EXPECT_EQ(readFile(secret), "private");
    // Nothing was written outside the server's folder, such as a Preferences folder in the home.
    EXPECT_FALSE(QFileInfo::exists(home() + "/Preferences"));

    // Odd but legal names are accepted and kept exactly as given.
    for (const hostile::Case &c : hostile::literalNames()) {
        const CommitResult r = s.putFile(c.path, "odd", {}, QStringLiteral("A"));
        EXPECT_FALSE(r.error) << c.what << ": " << r.error.description.toStdString();
        EXPECT_EQ(r.item.path, c.path) << c.what;
    }
}

// Another process can write anything into the journal: records naming
// hostile paths, versions or containers are skipped on replay, encoded forms
// included (the journal decodes once; what it decodes to is checked).
TEST_F(CloudServerTest, JournalRecordsWithHostilePathsAreSkippedOnReplay)
{
    // The file a forged blob name tries to reach from the journal.
    makeFile(QStringLiteral("secret.txt"), "private");
    const QString good = hostile::Docs + "good.txt";
    {
        EmbeddedCloudServer s(folder());
        ASSERT_FALSE(s.addContainer({QStringLiteral("iCloud.org.example.Notes"), QStringLiteral("Notes")}));
        ASSERT_FALSE(s.putFile(good, "good", {}, QStringLiteral("A")).error);
    }
    const QString journal = folder() + "/journal.log";
    QList<QStringList> records;
    // Forged records get sequence numbers counting up from 1001.
    qint64 seq = 1000;
    for (const hostile::Case &c : hostile::paths()) {
        if (!survivesJournal(c.path))
            continue; // a lone surrogate cannot be written as UTF-8; raw bytes are tried below
        // Each hostile path is forged as a new file, a folder and a move target.
        records.append({"P", QString::number(++seq), c.path, "v1", "4", "0", "0", "x", "A"});
        records.append({"F", QString::number(++seq), c.path, "0"});
        records.append({"M", QString::number(++seq), good, c.path});
    }
    // A container whose identifier climbs out of the folder.
    records.append({"C", QString::number(++seq), "../x", "Evil"});
    // A record pointing a good name at a blob outside the server's folder.
    records.append({"P", QString::number(++seq), hostile::Docs + "stolen.txt", "../../Documents/secret.txt", "7", "0",
                    "0", "x", "A"});
    // Appends at the journal's current end.
    ASSERT_GT(LineJournal::append(journal, QFileInfo(journal).size(), records), 0);
    // Percent-encoded dots and slashes decode to ".." and "/"; doubly encoded ones stay a literal name.
    QFile raw(journal);
    ASSERT_TRUE(raw.open(QIODevice::Append));
    raw.write("P\t5000\tiCloud~org~example~Notes%2fDocuments%2f%2e%2e%2f%2e%2e%2fx\tv1\t4\t0\t0\tx\tA\n"
              "P\t5001\tiCloud~org~example~Notes/Documents/%252e%252e\tv1\t4\t0\t0\tx\tA\n"
              "P\t5002\tiCloud~org~example~Notes/Documents/bad\xff\xfe.txt\tv1\t4\t0\t0\tx\tA\n");
    raw.close();

    // Replay of the forged journal keeps only the folder, the literal %2e%2e name and good.txt;
    // stolen.txt is dropped with its outside blob.
    EmbeddedCloudServer s(folder());
    QStringList paths;
    for (const ServerItem &it : s.items())
        paths << it.path;
    EXPECT_EQ(paths, QStringList({hostile::Folder + "/Documents", hostile::Docs + "%2e%2e", good}))
        << paths.join(" | ").toStdString();
    EXPECT_EQ(s.containers().size(), 1);
    QList<ServerChange> changes;
    // Changes since cursor 0 span the whole journal, forged records included.
    s.changesSince(0, &changes);
    for (const ServerChange &ch : std::as_const(changes)) {
        EXPECT_FALSE(ch.path.contains("..")) << ch.path.toStdString();
        EXPECT_FALSE(ch.toPath.contains("..")) << ch.toPath.toStdString();
    }
}
