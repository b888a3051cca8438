/*
 * Tests application start-up: defaults read from the settings bundle, what a launch records and
 * clears away, how documents handed in by other programs are received, how a second launch hands
 * its file over, and how cloud server preferences are applied. SetUp makes a fresh Settings.bundle
 * folder under the test home, and the specifier and page helpers write plist pages into it for
 * BVAppDelegate::loadDefaultsFromSettingsPage. Most tests create a BVAppDelegate, call
 * didFinishLaunching, and turn off following the application state. They then drive
 * receiveDocument and check the Inbox copy, the documentHandedIn signal and any alert on
 * BVDelegate::sharedBrevane().
 */
#include "TestHome.h"
#include "MainLoopWatchdog.h"

#include "app/BVAppDelegate.h"
#include "app/BVDelegate.h"
#include "vocabulary/PreferenceKeys.h"
#include "app/SingleInstance.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileCopier.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WriterLock.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ui/AlertController.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Plist;
using platform::UserDefaults;

class StartUpTest : public TestHome {
protected:
    // Path of the Settings.bundle folder made for each test; every page written by page() lands
    // here.
    QString bundle;
    void SetUp() override
    {
        TestHome::SetUp();
        bundle = makeFolder(QStringLiteral("Settings.bundle"));
    }
    // Builds one specifier dictionary. Key, DefaultValue and File are added only when given, and
    // an invalid QVariant means "no default", so a specifier made without a value has no
    // DefaultValue entry at all.
    static QVariantMap specifier(const char *type, const char *key = nullptr, QVariant value = {},
                                 const char *file = nullptr)
    {
        QVariantMap m{{QStringLiteral("Type"), QString::fromLatin1(type)}};
        if (key)
            m.insert(QStringLiteral("Key"), QString::fromLatin1(key));
        if (value.isValid())
            m.insert(QStringLiteral("DefaultValue"), value);
        if (file)
            m.insert(QStringLiteral("File"), QString::fromLatin1(file));
        return m;
    }
    void page(const QString &name, const QVariantList &specifiers)
    {
        // The assertions in this file treat a false return from Plist::writeFile as success. An
        // ASSERT inside this void helper returns only from the helper, not from the calling test.
        ASSERT_FALSE(Plist::writeFile(bundle + QLatin1Char('/') + name,
                                      QVariantMap{{QStringLiteral("PreferenceSpecifiers"), specifiers}}));
    }
};

TEST_F(StartUpTest, SettingsPagesRegisterTheirDefaultsWithChildPanes)
{
    // Root holds a group with no key, a default, a key without a default, a child pane that
    // exists, one whose file is absent, one pointing back at Root itself, and a key that the child
    // also sets.
    page(QStringLiteral("Root.plist"),
         {specifier("PSGroupSpecifier", nullptr), specifier("PSToggleSwitchSpecifier", "a", true),
          specifier("PSToggleSwitchSpecifier", "noDefault"),
          specifier("PSChildPaneSpecifier", nullptr, {}, "Child.plist"),
          specifier("PSChildPaneSpecifier", nullptr, {}, "Missing.plist"),
          specifier("PSChildPaneSpecifier", nullptr, {}, "Root.plist"),
          specifier("PSTextFieldSpecifier", "twice", QStringLiteral("root-later"))});
    page(QStringLiteral("Child.plist"),
         {specifier("PSMultiValueSpecifier", "n", 7),
          specifier("PSTextFieldSpecifier", "twice", QStringLiteral("child")),
          specifier("PSToggleSwitchSpecifier", "a", false)});
    // Trace: Root gives a=true, then the Child pane gives n=7, twice=child and a=false.
    // Missing.plist adds nothing, the self-reference must not loop, and Root's later
    // twice=root-later overrides the child's value.
    const QVariantMap got = BVAppDelegate::loadDefaultsFromSettingsPage(QStringLiteral("Root.plist"), bundle);
    EXPECT_EQ(got.value(QStringLiteral("n")).toInt(), 7);
    EXPECT_FALSE(got.value(QStringLiteral("a")).toBool()); // the child pane came later
    EXPECT_EQ(got.value(QStringLiteral("twice")).toString(), QStringLiteral("root-later"));
    EXPECT_FALSE(got.contains(QStringLiteral("noDefault")));
    // Exactly a, n and twice; the group and noDefault contribute nothing.
    EXPECT_EQ(got.size(), 3);
}

// Four unreadable kinds of page: truncated XML, an empty specifier list, a file that is absent,
// and PreferenceSpecifiers that is an integer rather than a list. Each must give an empty map
// instead of failing.
TEST_F(StartUpTest, UnreadableSettingsRegisterNothing)
{
    makeFile(QStringLiteral("Settings.bundle/Broken.plist"), "<plist><dict><key>Pref");
    page(QStringLiteral("NoSpecifiers.plist"), {});
    ASSERT_FALSE(Plist::writeFile(bundle + QStringLiteral("/Wrong.plist"),
                                  QVariantMap{{QStringLiteral("PreferenceSpecifiers"), 5}}));
    for (const char *p : {"Broken.plist", "Missing.plist", "NoSpecifiers.plist", "Wrong.plist"})
        EXPECT_TRUE(BVAppDelegate::loadDefaultsFromSettingsPage(QString::fromLatin1(p), bundle).isEmpty()) << p;
}

TEST_F(StartUpTest, LaunchRegistersTheShippedDefaultsAndRecordsTheVersion)
{
    BVAppDelegate app;
    EXPECT_TRUE(app.didFinishLaunching());
    UserDefaults &d = UserDefaults::standard();
    EXPECT_FALSE(d.stringForKey(Pref::BVVersion).isEmpty());
    // Every default the settings bundle ships names a known key of the right type.
    const QVariantMap registered = d.registeredDefaults();
    EXPECT_TRUE(registered.contains(Pref::ServerMode)); // from a child pane
    // Every registered key must be in the Pref table. Bool keys must hold a Bool and Integer keys
    // a LongLong, so integer defaults from the bundle are stored as 64-bit values.
    for (auto it = registered.cbegin(); it != registered.cend(); ++it) {
        const Pref::Key *key = Pref::find(it.key());
        ASSERT_NE(key, nullptr) << it.key().toStdString();
        if (key->type == Pref::Type::Bool) {
            EXPECT_EQ(it.value().typeId(), QMetaType::Bool) << it.key().toStdString();
        }
        if (key->type == Pref::Type::Integer) {
            EXPECT_EQ(it.value().typeId(), QMetaType::LongLong) << it.key().toStdString();
        }
    }
    // Stored and read back after a restart.
    EXPECT_FALSE(UserDefaults(d.path()).stringForKey(Pref::BVVersion).isEmpty());
}

// What killed actions left (an archive being made in tmp/, an extraction's
// work folder in Documents) goes at the next launch, however young; what a
// live writer holds stays.
TEST_F(StartUpTest, LaunchRemovesWhatKilledActionsLeft)
{
    // The leftover archive sits under tmp with a zip- name, and the leftover work folder is a
    // hidden .unzip- folder; both are young, so their age cannot be what keeps them.
    const QString tmp = platform::AppHome::temporaryDirectory();
    const QString leftArchive = makeFile(tmp + QStringLiteral("zip-a1b2c3"), "partial");
    const QString leftFolder = makeFile(QStringLiteral("Deep/.Photos.unzip-Ab12Cd/one.jpg"), "partial");
    const QString held = tmp + QStringLiteral("zip-d4e5f6");
    // The descriptor stays open until the end of the test, so the lock is held while the launch
    // cleanup runs.
    const int writer = platform::WriterLock::createFile(QFile::encodeName(held));
    ASSERT_GE(writer, 0);
    BVAppDelegate app;
    EXPECT_TRUE(app.didFinishLaunching());
    // Cleanup may finish after didFinishLaunching returns, so this polls for up to 10 s; the
    // folder check uses the parent of one.jpg, so the whole work folder must be gone.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(leftArchive) && !QFileInfo::exists(QFileInfo(leftFolder).path()); },
                          10000));
    EXPECT_TRUE(QFileInfo::exists(held));
    ::close(writer);
}

TEST_F(StartUpTest, OpeningAHandedInDocumentPassesItOnAndClearsIt)
{
    BVAppDelegate app;
    app.didFinishLaunching();
    // Activations come from the test, not from the window system while the
    // opening runs the event loop (an activation passes the URL on again).
    app.setFollowsApplicationState(false);
    BVDelegate *bv = BVDelegate::sharedBrevane();
    QSignalSpy handed(bv, &BVDelegate::documentHandedIn);
    // The source lies outside the app home, next to it under home()/.. .
    const QString source = makeFile(QStringLiteral("/") + home() + QStringLiteral("/../outside.pdf"), "%PDF-1.4");
    const QUrl url = app.receiveDocument(source);
    ASSERT_FALSE(url.isEmpty());
    // The copy goes into the Inbox under the source's own file name.
    EXPECT_EQ(url.toLocalFile(), platform::AppHome::inbox() + QStringLiteral("/outside.pdf"));
    EXPECT_EQ(readFile(url.toLocalFile()), "%PDF-1.4");
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.at(0).at(0).toUrl(), url);
    EXPECT_TRUE(bv->sendURL().isEmpty()); // consumed by continueStart

    // The same document again gets a free name; a later activation passes it once more.
    const QUrl second = app.receiveDocument(source);
    EXPECT_EQ(second.toLocalFile(), platform::AppHome::inbox() + QStringLiteral("/outside 1.pdf"));
    // The activation moves the pending URL to sendURL and clears the delegate's own theUrl.
    app.applicationDidBecomeActive();
    EXPECT_EQ(bv->sendURL(), second);
    EXPECT_TRUE(app.theUrl().isEmpty());
    bv->setSendURL({});
    // A source that does not exist yields an empty URL.
    EXPECT_TRUE(app.receiveDocument(docPath(QStringLiteral("missing.pdf"))).isEmpty());
}

// Whatever another program hands in: a link brings a copy of the document it
// names; a folder, a pipe, a device or a dangling link is refused at once
// with a message, and the Inbox gets nothing.
TEST_F(StartUpTest, OnlyDocumentsAreReceivedAndALinkBringsWhatItNames)
{
    BVAppDelegate app;
    app.didFinishLaunching();
    app.setFollowsApplicationState(false);
    BVDelegate *bv = BVDelegate::sharedBrevane();
    const QString outside = home() + QStringLiteral("/../handed");
    const QString original = makeFile(outside + QStringLiteral("/letter.txt"), "dear");
    // link.txt is a symbolic link to letter.txt in the same folder.
    ASSERT_TRUE(QFile::link(original, outside + QStringLiteral("/link.txt")));

    const QUrl fromLink = app.receiveDocument(outside + QStringLiteral("/link.txt"));
    ASSERT_FALSE(fromLink.isEmpty());
    const QFileInfo received(fromLink.toLocalFile());
    // The copy keeps the link's name, not the target's, yet holds the target's bytes as a regular
    // file.
    EXPECT_EQ(received.fileName(), QStringLiteral("link.txt"));
    EXPECT_FALSE(received.isSymLink()) << "a link out of the Inbox";
    EXPECT_EQ(readFile(received.filePath()), "dear");
    bv->setSendURL({});
    // The copy opens in the text editor once it has been read on a worker.
    platform::ViewController *tab = bv->controller();
    ASSERT_TRUE(tab);
    // The editor appears asynchronously; dismissing it lets each alert below become the topmost
    // view controller.
    EXPECT_TRUE(waitUntil([&] { return tab->presentedViewController() != nullptr; }, 10000));
    if (tab->presentedViewController())
        tab->dismiss(false);

    const QString fifo = outside + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/gone.txt"), outside + QStringLiteral("/dangling.txt")));
    makeFolder(outside + QStringLiteral("/Folder"));
    struct Case {
        QString path;
        const char *says;
    };
    // For each refused path: the Inbox listing must not change, and the topmost controller must be
    // an alert whose message holds the expected phrase.
    for (const Case &c : {Case{fifo, "is not a document"}, Case{QStringLiteral("/dev/zero"), "is not a document"},
                          Case{outside + QStringLiteral("/Folder"), "is not a document"},
                          Case{outside + QStringLiteral("/dangling.txt"), "was not found"},
                          Case{outside + QStringLiteral("/missing.pdf"), "was not found"}}) {
        const QStringList before = QDir(platform::AppHome::inbox()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        EXPECT_TRUE(app.receiveDocument(c.path).isEmpty()) << c.path.toStdString();
        EXPECT_EQ(QDir(platform::AppHome::inbox()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before)
            << c.path.toStdString();
        auto *alert = qobject_cast<platform::AlertController *>(bv->getTopMostViewController());
        ASSERT_TRUE(alert) << c.path.toStdString();
        EXPECT_TRUE(alert->message().contains(QLatin1String(c.says))) << alert->message().toStdString();
        // Dismissed so the next case's alert is the one found on top.
        alert->dismiss(false);
    }
}

// A large file handed in is copied on a worker: the window keeps answering,
// the hand-over socket keeps taking files, the holes of a sparse file stay
// holes, and the document opens once it is all there.
TEST_F(StartUpTest, ALargeHandedInFileIsCopiedInTheBackgroundKeepingItsHoles)
{
    BVAppDelegate app;
    app.didFinishLaunching();
    app.setFollowsApplicationState(false);
    BVDelegate *bv = BVDelegate::sharedBrevane();
    QSignalSpy handed(bv, &BVDelegate::documentHandedIn);
    // 4 GiB, nearly all holes, with data at both ends.
    const QString source = home() + QStringLiteral("/../huge.bin");
    {
        // Writes "head", grows the file to 4 << 30 = 4294967296 bytes, then writes "tail" over its
        // last 4 bytes; nothing is written between.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("head");
        ASSERT_TRUE(file.resize(qint64(4) << 30));
        ASSERT_TRUE(file.seek((qint64(4) << 30) - 4));
        file.write("tail");
    }
    // This SingleInstance plays the running instance's hand-over server; every received path is
    // forwarded to receiveDocument on this thread.
    SingleInstance instance(home());
    ASSERT_TRUE(instance.tryLock());
    ASSERT_TRUE(instance.listen());
    QObject::connect(&instance, &SingleInstance::fileReceived, &app,
                     [&app](const QByteArray &path) { app.receiveDocument(path); });

    MainLoopWatchdog watchdog;
    // This call returns the Inbox URL at once while the copy continues on a worker.
    const QUrl url = app.receiveDocument(source);
    ASSERT_FALSE(url.isEmpty());
    EXPECT_EQ(url.toLocalFile(), platform::AppHome::inbox() + QStringLiteral("/huge.bin"));
    // Meanwhile another hand-over comes through the socket (answered from this loop).
    const QString note = makeFile(home() + QStringLiteral("/../note.txt"), "small");
    bool answered = false;
    // The thread acts as a second launch and waits up to 5000 ms for a reply. answered is read
    // only after join, so no race.
    std::thread sender([&] { answered = SingleInstance(home()).sendToRunning(note, 5000).has_value(); });
    // Both copies are done when no receive is in progress and the signal has fired twice; up to 60
    // s is allowed for the large copy.
    ASSERT_TRUE(waitUntil([&] { return app.receivesInProgress() == 0 && handed.size() == 2; }, 60000));
    sender.join();
    EXPECT_TRUE(answered);
    EXPECT_MAIN_LOOP_ANSWERED(watchdog);

    const QString copy = url.toLocalFile();
    EXPECT_EQ(QFileInfo(copy).size(), qint64(4) << 30);
    // The logical size is 4 GiB but fewer than 64 MiB are allocated, so the holes were not filled
    // in.
    EXPECT_LT(platform::FileCopier::allocatedBytes(QFile::encodeName(copy)), qint64(64) << 20);
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), "head");
    file.seek((qint64(4) << 30) - 4);
    EXPECT_EQ(file.read(4), "tail");
    EXPECT_EQ(readFile(platform::AppHome::inbox() + QStringLiteral("/note.txt")), "small");
    // No half copy is left under a dot name.
    EXPECT_EQ(QDir(platform::AppHome::inbox()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QFile::remove(source);
}

// A name whose bytes are not UTF-8 is received under a repaired name.
TEST_F(StartUpTest, ANameThatIsNotUtf8IsReceivedUnderARepairedName)
{
    BVAppDelegate app;
    app.didFinishLaunching();
    app.setFollowsApplicationState(false);
    const QByteArray folder = QFile::encodeName(home() + QStringLiteral("/../handed"));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(folder)));
    const QByteArray raw = folder + "/caf\xe9 menu.txt"; // Latin-1 e-acute
    // POSIX open takes the raw bytes, so the name is created exactly as given, without any
    // re-encoding by QFile.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "soup", 4), 4);
    ::close(fd);
    const QUrl url = app.receiveDocument(raw);
    ASSERT_FALSE(url.isEmpty());
    // Only the byte that is not valid UTF-8 is replaced; the rest of the name stays as it was.
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), QString::fromUtf8("caf\xef\xbf\xbd menu.txt"));
    EXPECT_EQ(readFile(url.toLocalFile()), "soup");
    ::unlink(raw.constData());
}

TEST_F(StartUpTest, ASecondLaunchHandsItsFileToTheRunningInstance)
{
    const QString binary = QStringLiteral(BREVANE_BINARY);
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Headless runs the transfer servers: keep them on loopback, on a port of this test's own.
    const QStringList headless{QStringLiteral("--headless"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--port"),
                               QString::number(20000 + QCoreApplication::applicationPid() % 20000)};
    first.start(binary, headless + QStringList{QStringLiteral("--home"), home()});
    ASSERT_TRUE(first.waitForStarted());
    // Wait until the first instance listens for hand-overs.
    const QString socketName = SingleInstance(home()).socketName();
    // Polls with a fresh local socket, 100 ms per try, for up to 10 s.
    ASSERT_TRUE(waitUntil(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(socketName);
            return probe.waitForConnected(100);
        },
        10000));

    const QString doc = makeFile(QStringLiteral("/") + home() + QStringLiteral("/../letter.txt"), "Dear reader");
    QProcess second;
    // The second process has the same home and a document argument; it must hand the file over and
    // exit 0 within 10 s.
    second.start(binary, headless + QStringList{QStringLiteral("--home"), home(), doc});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    const QString inboxCopy = platform::AppHome::inbox() + QStringLiteral("/letter.txt");
    // The copy is made by the first process, so it is polled for.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(inboxCopy); }, 5000));
    EXPECT_EQ(readFile(inboxCopy), "Dear reader");
    // Handing over must not stop the first instance.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(5000));
    // SIGTERM ends the event loop normally: the store is saved on the way out.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(StartUpTest, CloudServerPreferencesChooseTheDrivesServer)
{
    using platform::CloudDrive;
    UserDefaults &d = UserDefaults::standard();
    const QString home = platform::AppHome::root();
    // Never set: the home keeps the server the control tool chose.
    CloudDrive::RemoteServer chosen;
    chosen.url = QUrl(QStringLiteral("http://127.0.0.1:9/tool/"));
    // A false return counts as success here, as it does for applyCloudServerPreferences below.
    ASSERT_FALSE(CloudDrive::setRemoteServer(home, chosen));
    EXPECT_FALSE(BVAppDelegate::applyCloudServerPreferences());
    EXPECT_EQ(CloudDrive::remoteServer(home).url, chosen.url);

    d.setString(Pref::CloudServerURL, QStringLiteral("https://dav.example.org/files/"));
    d.setString(Pref::CloudServerUser, QStringLiteral("ann"));
    // Seconds become milliseconds: 12 gives a pollIntervalMs of 12000.
    d.setInteger(Pref::CloudServerPollSeconds, 12);
    EXPECT_FALSE(BVAppDelegate::applyCloudServerPreferences());
    CloudDrive::RemoteServer now = CloudDrive::remoteServer(home);
    EXPECT_EQ(now.url, QUrl(QStringLiteral("https://dav.example.org/files/")));
    EXPECT_EQ(now.user, QStringLiteral("ann"));
    EXPECT_EQ(now.pollIntervalMs, 12000);

    d.setString(Pref::CloudServerURL, QStringLiteral("ftp://dav.example.org/"));
    // An ftp address makes the call return true and keeps the previous server.
    EXPECT_TRUE(BVAppDelegate::applyCloudServerPreferences());
    EXPECT_EQ(CloudDrive::remoteServer(home).url, now.url) << "a bad address changes nothing";

    // Clearing the address unsets the stored server altogether.
    d.setString(Pref::CloudServerURL, QString());
    EXPECT_FALSE(BVAppDelegate::applyCloudServerPreferences());
    EXPECT_FALSE(CloudDrive::remoteServer(home).isSet()) << "an empty address is the built-in server";
}
