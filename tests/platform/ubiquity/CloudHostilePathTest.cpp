// Hostile paths against the running sync engine, by every route they can
// come: the control tool (another device), the server's change feed, the
// engine's own calls, and symbolic links in a container. Nothing outside the
// drive's folders may be read, written, moved or uploaded.
#include "CloudTestHome.h"
#include "HostilePaths.h"

#include "platform/ubiquity/CloudAccount.h"
#include "platform/ubiquity/CloudPath.h"
#include "platform/ubiquity/LineJournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <map>

#include <unistd.h>

using namespace platform;

namespace {
// Paths that do not survive this encode and decode round trip cannot be stored as given, so they
// are left out of the forged journal records.
bool survivesJournal(const QString &path)
{
    return LineJournal::decode(LineJournal::encode({path}).chopped(1)).value(0) == path;
}
} // namespace

namespace {

QByteArray fileContent(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened still takes part in the comparison, under a fixed marker.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
}

// Files, folders and links under `root`, with file contents, skipping `except` folders.
std::map<QString, QByteArray> snapshot(const QString &root, const QStringList &except)
{
    std::map<QString, QByteArray> out;
    // Hidden and System entries are included so that dot files and dangling links appear. Symbolic
    // links are listed but not descended into, so a link to an outside folder adds only its own
    // entry.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size() + 1);
        // An excluded name matches itself and everything below it, but not a sibling that merely
        // shares the prefix, such as Library/CloudDrive2.
        if (std::any_of(except.begin(), except.end(),
                        [&](const QString &e) { return rel == e || rel.startsWith(e + QLatin1Char('/')); }))
            continue;
        const QFileInfo info = it.fileInfo();
        // Each entry maps to its link target, the word dir, or its bytes. A changed link, a new
        // folder or a rewritten file therefore makes two snapshots unequal.
        out[rel] = info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8()
            : info.isDir()          ? QByteArray("dir")
                                    : fileContent(path);
    }
    return out;
}

void symlinkOrFail(const QString &target, const QString &link)
{
    // symlink returns 0 on success. A failed ASSERT here returns only from this helper, not from
    // the calling test.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Adds changes and items of its own to those of the embedded server, once armed.
class HostileServer : public EmbeddedCloudServer {
public:
    using EmbeddedCloudServer::EmbeddedCloudServer;
    std::atomic<bool> armed{false};
    QList<ServerChange> extraChanges;
    std::map<QString, ServerItem> extraItems;

    // exchange(false) hands the extra changes out at most once per arming, then resets the flag so
    // the test can see that they were delivered.
    qint64 changesSince(qint64 cursor, QList<ServerChange> *changes) override
    {
        const qint64 next = EmbeddedCloudServer::changesSince(cursor, changes);
        if (armed.exchange(false))
            for (ServerChange ch : std::as_const(extraChanges)) {
                // Each extra change takes the cursor returned for this batch as its sequence
                // number.
                ch.sequence = next;
                changes->append(ch);
            }
        return next;
    }
    std::optional<ServerItem> item(const QString &path) override
    {
        auto itr = extraItems.find(path);
        // Extra items take precedence over the embedded server's own item at the same path.
        return itr != extraItems.end() ? std::optional<ServerItem>(itr->second) : EmbeddedCloudServer::item(path);
    }
};

} // namespace

class CloudHostilePathTest : public CloudTestHome {
protected:
    QStringList driveFolders() const
    {
        // Paths under home where the drive itself writes; they are left out of the snapshots.
        return {"Library/Mobile Documents", "Library/CloudServer", "Library/CloudDrive"};
    }
    // Waits until the engine has seen a server change made after everything before.
    void settle(const QString &sentinel)
    {
        ctl({"add", sentinel, "s"});
        // Both the record and an idle engine are required, because the record can appear while
        // earlier work is still pending.
        ASSERT_TRUE(waitUntil([&] { return record(sentinel).has_value() && engine().isIdle(); }, 10000));
    }
    void expectOnlyValidRecordsAndItems()
    {
        for (const SyncItem &it : engine().items())
            EXPECT_TRUE(CloudPath::isValid(it.path)) << "record " << it.path.toStdString();
        for (const ServerItem &it : drive().server().items())
            EXPECT_TRUE(CloudPath::isValid(it.path)) << "server item " << it.path.toStdString();
    }
};

TEST_F(CloudHostilePathTest, HostileArgumentsOfTheToolChangeNothing)
{
    // A file outside the drive for the hostile paths to aim at. It is part of the before snapshot,
    // so any change to it would show.
    makeFile(QStringLiteral("../Library/Preferences/app.plist"), "prefs");
    ctl({"add", "keep.txt", "keep"});
    ASSERT_TRUE(waitUntil([&] { return record("keep.txt").has_value(); }));
    // startDownloadingUbiquitousItem returns an error value that is false on success.
    ASSERT_FALSE(drive().startDownloadingUbiquitousItem(cloudPath("keep.txt")));
    ASSERT_TRUE(waitUntil([&] { return status("keep.txt") == DownloadStatus::Current; }));
    const auto before = snapshot(home(), driveFolders());

    // The arguments cover parent steps, an empty name, absolute paths, backslashes, a newline, a
    // 256-character name, parent steps after the documents prefix, and a lone UTF-16 surrogate.
    const QStringList args = {"../../../Preferences/evil.plist",
                              "a/../../../../Preferences/evil.plist",
                              "..",
                              ".",
                              "",
                              "/etc/passwd",
                              "/Preferences/evil.plist",
                              "..\\..\\..\\Preferences\\evil.plist",
                              "a\nb",
                              QString(256, QLatin1Char('n')),
                              hostile::Docs + "../../../Preferences/evil.plist",
                              QStringLiteral("bad") + QChar(0xD800)};
    for (const QString &arg : args) {
        for (const QStringList &cmd : QList<QStringList>{{"add", arg, "evil"},
                                                         {"add-size", arg, "10"},
                                                         {"bulk-add", arg, "2"},
                                                         {"mkdir", arg},
                                                         {"rename", "keep.txt", arg},
                                                         {"download", arg},
                                                         {"evict", arg},
                                                         {"delete", arg},
                                                         {"conflict", arg, "evil"},
                                                         {"share", arg}}) {
            int status = -1;
            ctl(cmd, &status);
            // Every command must exit with status 1 for every argument.
            EXPECT_EQ(status, 1) << cmd.join(' ').toStdString();
        }
    }
    // Container identifiers with a parent step or a slash must be refused as well.
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral(".."), QStringLiteral("a/b")}) {
        int status = -1;
        ctl({"container-add", id, "Evil"}, &status);
        EXPECT_EQ(status, 1) << id.toStdString();
    }
    settle("sentinel.txt");
    EXPECT_EQ(snapshot(home(), driveFolders()), before);
    EXPECT_EQ(readFile(cloudPath("keep.txt")), "keep");
    expectOnlyValidRecordsAndItems();
}

TEST_F(CloudHostilePathTest, HostileRecordsInTheServerJournalAreNotApplied)
{
    makeFile(QStringLiteral("../Library/Preferences/app.plist"), "prefs");
    writeLocal("keep.txt", "keep");
    ASSERT_TRUE(waitUntil([&] { return record("keep.txt") && record("keep.txt")->isUploaded(); }));
    const auto before = snapshot(home(), driveFolders());
    // A real uploaded item whose version, size and hash are reused by the forged records and
    // items.
    const ServerItem blob = *drive().server().item(rel("keep.txt"));

    // Records as another process could append them (the journal decodes %2e and %2f once).
    const QString journal = CloudDrive::serverFolder(home()) + "/journal.log";
    QList<QStringList> records;
    // The forged records take consecutive numbers from 100001 upward.
    qint64 seq = 100000;
    for (const hostile::Case &c : hostile::paths()) {
        if (!survivesJournal(c.path))
            continue; // a lone surrogate cannot be written as UTF-8; raw bytes are tried below
        // Each path appears in four records, and the third one names keep.txt as its first path.
        records.append({"F", QString::number(++seq), c.path + "-dir", "0"});
        records.append(
            {"P", QString::number(++seq), c.path, blob.version, QString::number(blob.size), "0", "0", blob.hash, "A"});
        records.append({"M", QString::number(++seq), rel("keep.txt"), c.path});
        records.append({"D", QString::number(++seq), c.path});
    }
    records.append({"C", QString::number(++seq), "../x", "Evil"});
    // Appends at the journal's current end; a positive result means records were written.
    ASSERT_GT(LineJournal::append(journal, QFileInfo(journal).size(), records), 0);
    QFile raw(journal);
    ASSERT_TRUE(raw.open(QIODevice::Append));
    // Written with QFile directly, bypassing LineJournal::encode, using sequence numbers 200000
    // and 200001.
    raw.write(
        "M\t200000\tiCloud~org~example~Notes/Documents/keep.txt\t"
        "iCloud~org~example~Notes%2fDocuments%2f%2e%2e%2f%2e%2e%2f%2e%2e%2fPreferences%2fmoved.txt\n"
        "M\t200001\tiCloud~org~example~Notes/Documents/keep.txt\tiCloud~org~example~Notes/Documents/bad\xff.txt\n");
    raw.close();
    // The exit status of these downloads is not checked; the test only requires that nothing
    // outside the drive changes.
    for (const hostile::Case &c : hostile::paths()) {
        int status = -1;
        ctl({"download", c.path}, &status);
    }

    settle("sentinel.txt");
    EXPECT_EQ(snapshot(home(), driveFolders()), before);
    EXPECT_EQ(readFile(cloudPath("keep.txt")), "keep");
    expectOnlyValidRecordsAndItems();
}

TEST_F(CloudHostilePathTest, TheEngineRefusesHostilePathsFromItsServerAndItsCallers)
{
    // The shared engine is stopped so that the only engine running is the one built here, fed by
    // the HostileServer.
    CloudDrive::shutdownShared();
    const QString other = home() + "/other";
    const QString root = other + "/Mobile Documents";
    makeFile(QStringLiteral("../other/Preferences/app.plist"), "prefs");
    auto server = std::make_shared<HostileServer>(other + "/server");
    // addContainer returns an error value that is false on success; putFile carries its error in
    // .error.
    ASSERT_FALSE(server->addContainer({Container, "Notes"}));
    const QString keep = hostile::Docs + "keep.txt";
    ASSERT_FALSE(server->putFile(hostile::Docs + "blob.txt", "evil", {}, "A").error);
    const ServerItem blob = *server->item(hostile::Docs + "blob.txt");
    ASSERT_TRUE(QDir().mkpath(root + "/" + hostile::Docs));
    {
        QFile f(root + "/" + keep);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }

    // A target above the documents folder, used for a forged directory, a move destination and a
    // delete.
    const QString out = hostile::Docs + "../../../Preferences";
    for (const hostile::Case &c : hostile::paths()) {
        ServerItem file = blob;
        file.path = c.path;
        // Each hostile path gets a server item copied from the real blob and a Changed entry, and
        // both stay unseen until armed is set.
        server->extraItems[c.path] = file;
        server->extraChanges.append({0, ServerChange::Changed, c.path, {}});
    }
    ServerItem dir = blob;
    dir.path = out + "/newdir";
    dir.isDirectory = true;
    server->extraItems[dir.path] = dir;
    server->extraChanges.append({0, ServerChange::Changed, dir.path, {}});
    server->extraChanges.append({0, ServerChange::Moved, keep, out + "/moved.txt"});
    server->extraChanges.append({0, ServerChange::Deleted, out, {}});

    // The local root, the server folder and the state folder are left out, because the engine
    // legitimately writes there.
    const auto before = snapshot(other, {"Mobile Documents", "server", "state"});
    SyncEngine engine(root, other + "/state", server, std::make_shared<CloudAccount>(other + "/state"), "This device");
    // start returns an error value that is false on success.
    ASSERT_FALSE(engine.start());
    ASSERT_TRUE(waitUntil([&] { return engine.item(keep) && engine.item(keep)->isUploaded() && engine.isIdle(); }));
    // Armed only after the first sync, so the hostile changes go out in a later batch. The
    // sentinel appearing shows that a later batch was read.
    server->armed = true;
    ASSERT_FALSE(server->putFile(hostile::Docs + "sentinel.txt", "s", {}, "A").error);
    ASSERT_TRUE(waitUntil([&] { return engine.item(hostile::Docs + "sentinel.txt") && engine.isIdle(); }, 10000));
    // Seeing false again proves that changesSince handed out the extra changes.
    EXPECT_FALSE(server->armed);

    for (const hostile::Case &c : hostile::paths()) {
        SCOPED_TRACE(c.what);
        // Each call returns a result whose code must be CloudPath::InvalidNameCode for every
        // hostile path.
        EXPECT_EQ(engine.requestDownload(c.path).code, CloudPath::InvalidNameCode);
        EXPECT_EQ(engine.evict(c.path).code, CloudPath::InvalidNameCode);
        EXPECT_EQ(engine.moveItem(keep, c.path).code, CloudPath::InvalidNameCode);
        EXPECT_EQ(engine.replaceContent(c.path, "evil").code, CloudPath::InvalidNameCode);
        EXPECT_EQ(engine.removeItem(c.path).code, CloudPath::InvalidNameCode);
        // noteLocalChange returns nothing to check; the final snapshot shows whether it acted on
        // any path.
        engine.noteLocalChange(c.path);
    }
    // Removing a path outside the drive must fail, so it returns a true error.
    EXPECT_TRUE(engine.removeItem(out + "/app.plist"));
    ASSERT_FALSE(server->putFile(hostile::Docs + "sentinel2.txt", "s", {}, "A").error);
    ASSERT_TRUE(waitUntil([&] { return engine.item(hostile::Docs + "sentinel2.txt") && engine.isIdle(); }, 10000));

    // Nothing outside the engine's own folders may have changed after either sentinel.
    EXPECT_EQ(snapshot(other, {"Mobile Documents", "server", "state"}), before);
    EXPECT_EQ(readFile(root + "/" + keep), "keep");
    for (const SyncItem &it : engine.items())
        EXPECT_TRUE(CloudPath::isValid(it.path)) << it.path.toStdString();
    engine.stop();
}

TEST_F(CloudHostilePathTest, LinksInAContainerAreNeitherFollowedNorUploaded)
{
    const QString outside = makeFolder(QStringLiteral("outside"));
    const QString secret = makeFile(QStringLiteral("outside/secret.txt"), "private");
    symlinkOrFail(secret, cloudPath("file-link"));
    symlinkOrFail(outside, cloudPath("dir-link"));
    symlinkOrFail("/etc", cloudPath("etc-link"));
    // This upload shows that the engine has scanned the container, links included.
    writeLocal("after.txt", "a");
    ASSERT_TRUE(waitUntil([&] { return record("after.txt") && record("after.txt")->isUploaded(); }));
    // The watcher does not look through the link either.
    makeFile(QStringLiteral("outside/new.txt"), "new");
    // The same check after a file was added behind the directory link.
    writeLocal("after2.txt", "b");
    ASSERT_TRUE(
        waitUntil([&] { return record("after2.txt") && record("after2.txt")->isUploaded() && engine().isIdle(); }));

    // Files the other device adds where a local link stands are never written through it.
    ctl({"add", "dir-link/evil.txt", "evil"});
    // Server additions at the links' own paths: one below the directory link and one over the file
    // link.
    ctl({"add", "file-link", "evil"});
    settle("sentinel.txt");
    ASSERT_TRUE(record("file-link"));
    ctl({"download", "dir-link/evil.txt"});
    ctl({"download", "file-link"});
    EXPECT_TRUE(waitUntil([&] { return status("file-link") == DownloadStatus::Current && engine().isIdle(); }));

    for (const ServerItem &it : drive().server().items())
        EXPECT_FALSE(it.path.contains("secret") || it.path.contains("new.txt") || it.path.contains("passwd") ||
                     it.path.contains("etc-link"))
            << it.path.toStdString();
    // Four bytes is the length of evil, whereas private would be seven.
    EXPECT_EQ(drive().server().item(rel("file-link"))->size, 4); // the other device's, not the secret
    // Nothing was written through the directory link into the outside folder.
    EXPECT_FALSE(QFileInfo::exists(outside + "/evil.txt"));
    EXPECT_EQ(readFile(secret), "private");
    EXPECT_TRUE(QFileInfo(cloudPath("dir-link")).isSymLink());
    // The download replaced the link itself, not what it pointed to.
    EXPECT_FALSE(QFileInfo(cloudPath("file-link")).isSymLink());
    EXPECT_EQ(readFile(cloudPath("file-link")), "evil");
}

TEST_F(CloudHostilePathTest, TheServerStorageInsideTheLocalRootIsRefused)
{
    CloudDrive::shutdownShared();
    const QString root = home() + "/other/Mobile Documents";
    // start must fail both when the server folder lies inside the documents and when it is the
    // local root itself.
    for (const QString &serverFolder : {root + "/" + hostile::Docs + "server", root}) {
        auto server = std::make_shared<EmbeddedCloudServer>(serverFolder);
        SyncEngine engine(root, home() + "/other/state", server,
                          std::make_shared<CloudAccount>(home() + "/other/state"), "This device");
        EXPECT_TRUE(engine.start()) << serverFolder.toStdString();
    }
    auto server = std::make_shared<EmbeddedCloudServer>(home() + "/other/server");
    // A state folder inside the local root must make start fail too.
    SyncEngine engine(root, root + "/" + hostile::Docs + "state", server,
                      std::make_shared<CloudAccount>(home() + "/other/state"), "This device");
    EXPECT_TRUE(engine.start());
}
