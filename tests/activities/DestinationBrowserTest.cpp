// The destination browser: the two stores on its top level, the folders it
// offers, the folder it refuses, and what its delegate hears.
#include "ActivitiesFixture.h"

#include <QFile>

using platform::CloudDrive;

namespace {

// Copies each level's state when it is selected, so the values survive after the level is popped
// or dismissed.
struct RecordingDelegate : BrowseDestinationTableViewTableViewControllerDelegate {
    struct Choice {
        QString path;
        bool ubique = false;
        QString sourcePath;
        QList<QUrl> files;
    };
    QList<Choice> choices;
    void directorySelected(BrowseDestinationTableViewTableViewController *level) override
    {
        choices << Choice{level->path(), level->ubique(), level->sourcePath(), level->multiActionFiles()};
    }
};

// Compares the rows as a set in cases where their order is not what is being checked.
QStringList sortedNames(const QStringList &names)
{
    QStringList sorted = names;
    sorted.sort();
    return sorted;
}

} // namespace

TEST_F(ActivitiesTest, TopLevelOffersTheStoresByContainerAvailabilityAndAliasSource)
{
    enum Drive { NoContainer, SignedIn, SignedOut };
    struct Case {
        const char *name;
        Drive drive;
        QString source; // relative to Documents
        QStringList rows;
        QList<bool> opensCloud; // per row
    };
    // With the drive signed out, there are two rows, both titled "Documents", and both open the
    // local folder. An alias source leaves only one row, which is the cloud one when signed in.
    const Case cases[] = {
        {"no container", NoContainer, "a.txt", {"Documents"}, {false}},
        {"signed in", SignedIn, "a.txt", {"Documents", "iCloud Documents"}, {false, true}},
        {"signed out", SignedOut, "a.txt", {"Documents", "Documents"}, {false, false}},
        {"alias, signed in", SignedIn, "link.alias", {"iCloud Documents"}, {true}},
        {"alias, signed out", SignedOut, "link.alias", {"Documents"}, {false}},
    };
    QString cloudDocs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The container is made once, on the first case that needs it, and reused by later cases.
        // The no-container case comes first, so it runs before any container exists.
        if (c.drive != NoContainer && cloudDocs.isEmpty())
            cloudDocs = setUpContainer();
        if (c.drive == SignedOut) {
            ASSERT_FALSE(CloudDrive::shared().signOut());
        } else if (c.drive == SignedIn) {
            ASSERT_FALSE(CloudDrive::shared().signIn());
        }

        Level *top = presentBrowser(docPath(c.source));
        platform::NavigationController *nav = top->navigationController();
        EXPECT_TRUE(top->isRoot());
        EXPECT_EQ(top->title(), "Select Destination");
        EXPECT_EQ(top->selectButton(), nullptr);
        EXPECT_EQ(rowTitles(top), c.rows);
        // Each row is opened and popped again, so the next tap starts from the top level.
        for (int row = 0; row < c.opensCloud.size(); ++row) {
            Level *level = tapRow(nav, row);
            ASSERT_TRUE(level) << "row " << row;
            EXPECT_EQ(level->ubique(), c.opensCloud.at(row)) << "row " << row;
            EXPECT_EQ(level->path(), c.opensCloud.at(row) ? cloudDocs : documents()) << "row " << row;
            EXPECT_EQ(level->sourcePath(), docPath(c.source));
            nav->popViewController(false);
        }
        ASSERT_TRUE(top->cancelButton());
        // Cancel dismisses the whole browser from the root.
        top->cancelButton()->trigger();
        EXPECT_EQ(root()->presentedViewController(), nullptr);
    }
}

TEST_F(ActivitiesTest, LocalLevelsOfferOnlyPlainVisibleFoldersOtherThanInbox)
{
    makeFolder("Work/Deeper");
    makeFolder("Work/inbox"); // left out ignoring case, on any level
    makeFolder("Work/.cache");
    makeFolder("Notes.rtfd");  // a package of a known document type
    makeFolder("Deck.pages");  // likewise
    makeFolder("Release 1.2"); // an extension that names no type
    makeFolder(".hidden");
    makeFile("plain.txt", "x");
    makeFile("Work/file.pdf", "x");
    ASSERT_TRUE(QFile::link(docPath("Work"), docPath("WorkLink")));
    ASSERT_TRUE(QFile::link(docPath("missing"), docPath("Dangling")));
    // Made last, at the top level, where it must still be left out.
    makeFolder("Inbox"); // where other programs hand documents in

    Level *top = presentBrowser();
    platform::NavigationController *nav = top->navigationController();
    Level *docs = tapRow(nav, 0);
    ASSERT_TRUE(docs);
    EXPECT_FALSE(docs->isRoot());
    EXPECT_EQ(docs->title(), "Documents");
    // Only "Release 1.2", "Work" and "WorkLink" remain. The link to a folder is listed. The
    // dangling link, files, hidden folders, the two packages and Inbox are not.
    EXPECT_EQ(sortedNames(rowTitles(docs)), QStringList({"Release 1.2", "Work", "WorkLink"}));
    ASSERT_TRUE(docs->selectButton());
    EXPECT_TRUE(docs->selectButton()->isEnabled()) << "nothing to move: any folder will do";

    Level *work = tapRowTitled(nav, "Work");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->title(), "Work");
    EXPECT_EQ(work->path(), docPath("Work"));
    // Work lists only Deeper: the inbox, the hidden folder and the file are left out.
    EXPECT_EQ(rowTitles(work), QStringList({"Deeper"}));
    EXPECT_FALSE(work->tableView()->cellForRow({0, 0})->image().isNull()) << "the folder glyph";
}

TEST_F(ActivitiesTest, SelectHandsTheLevelToTheDelegateAndClosesUnlessAskedNotTo)
{
    makeFolder("Work/Deeper");
    const QList<QUrl> files{QUrl::fromLocalFile(docPath("one.txt")), QUrl::fromLocalFile(docPath("two.txt"))};
    // Each pass presents a new browser with a new delegate. When the browser stays open it is
    // dismissed at the end of the pass, so the next pass can present again.
    for (const bool notDismiss : {false, true}) {
        SCOPED_TRACE(notDismiss ? "not dismissing" : "dismissing");
        RecordingDelegate delegate;
        Level *top = presentBrowser(docPath("one.txt"), files);
        top->setDelegate(&delegate);
        top->setNotDismiss(notDismiss);
        platform::NavigationController *nav = top->navigationController();
        tapRow(nav, 0);
        tapRowTitled(nav, "Work");
        Level *deeper = tapRowTitled(nav, "Deeper");
        ASSERT_TRUE(deeper);
        EXPECT_EQ(deeper->multiActionFiles(), files) << "carried from level to level";
        ASSERT_TRUE(deeper->selectButton()->trigger());
        ASSERT_EQ(delegate.choices.size(), 1);
        EXPECT_EQ(delegate.choices.first().path, docPath("Work/Deeper"));
        EXPECT_FALSE(delegate.choices.first().ubique);
        EXPECT_EQ(delegate.choices.first().sourcePath, docPath("one.txt"));
        EXPECT_EQ(delegate.choices.first().files, files);
        // The browser is still presented after the selection only when notDismiss is set.
        EXPECT_EQ(root()->presentedViewController() != nullptr, notDismiss);
        if (notDismiss)
            root()->dismiss(false);
    }
}

TEST_F(ActivitiesTest, TheFolderHoldingTheSourceCannotBeChosenIgnoringCaseAndLinks)
{
    makeFolder("Work/Sub");
    makeFolder("Other");
    ASSERT_TRUE(QFile::link(docPath("Work"), docPath("Link")));
    struct Case {
        const char *name;
        QString folder;
        QString source;
        bool ubique;
        bool holds;
    };
    // A cloud path inside the home that is only compared, never created. Cases passing it set
    // ubique to true.
    const QString cloud = home() + "/Library/Mobile Documents/iCloud~x/Documents";
    const Case cases[] = {
        {"same folder", docPath("Work"), docPath("Work/a.txt"), false, true},
        {"other case", docPath("WORK"), docPath("Work/a.txt"), false, true},
        {"through a link", docPath("Work"), docPath("Link/a.txt"), false, true},
        {"link and other case", docPath("work"), docPath("Link/a.txt"), false, true},
        {"the link's own folder", docPath("Link"), docPath("Work/a.txt"), false, true},
        {"a linked item sits where the link is", docPath("Work"), docPath("Other/Link"), false, false},
        {"sub-folder", docPath("Work"), docPath("Work/Sub/a.txt"), false, false},
        {"parent", docPath("Work/Sub"), docPath("Work/a.txt"), false, false},
        {"cloud, other case", cloud + "/Reports", cloud + "/REPORTS/a.txt", true, true},
        {"cloud, elsewhere", cloud + "/Reports", cloud + "/a.txt", true, false},
    };
    // "the link's own folder" holds the source because Link resolves to Work. "a linked item sits
    // where the link is" does not, because the source Other/Link lies in Other and not in Work.
    for (const Case &c : cases)
        EXPECT_EQ(Level::holdsSource(c.folder, c.source, c.ubique), c.holds) << c.name;

    // On screen: the source named with other case, its folder reached through a link and directly.
    RecordingDelegate delegate;
    Level *top = presentBrowser(docPath("WORK/a.txt"));
    top->setDelegate(&delegate);
    platform::NavigationController *nav = top->navigationController();
    tapRow(nav, 0);
    // Reached through the link or directly, the folder holds the source, which is named as
    // WORK/a.txt. Its button is disabled, triggering it answers false, and calling select directly
    // still tells the delegate nothing.
    for (const char *folder : {"Link", "Work"}) {
        Level *level = tapRowTitled(nav, folder);
        ASSERT_TRUE(level) << folder;
        EXPECT_FALSE(level->selectButton()->isEnabled()) << folder;
        EXPECT_FALSE(level->selectButton()->trigger()) << folder;
        level->select();
        EXPECT_TRUE(delegate.choices.isEmpty()) << folder;
        Level *sub = tapRowTitled(nav, "Sub");
        ASSERT_TRUE(sub) << "the folder can still be opened";
        EXPECT_TRUE(sub->selectButton()->isEnabled());
        nav->popViewController(false);
        // Two pops return to the Documents level for the next folder.
        nav->popViewController(false);
    }
    EXPECT_TRUE(tapRowTitled(nav, "Other")->selectButton()->isEnabled());
}

TEST_F(ActivitiesTest, CloudLevelsListTheStoreFoldersOfThatFolderSortedWithoutPackages)
{
    const QString docs = setUpContainer();
    ASSERT_FALSE(docs.isEmpty());
    // The folders and the file are made in the store through the tool. The browser is presented
    // only after the query has reported every one of them, waiting up to 15000 ms.
    for (const char *folder : {"gamma", "Alpha", "beta", "Keynote.pages", "beta/Inner"})
        ctl({"mkdir", folder});
    ctl({"add", "a.txt", "text"});
    ASSERT_TRUE(waitUntil(
        [&] {
            return queried(docs + "/gamma") && queried(docs + "/Alpha") && queried(docs + "/beta") &&
                   queried(docs + "/Keynote.pages") && queried(docs + "/beta/Inner") && queried(docs + "/a.txt");
        },
        15000));

    RecordingDelegate delegate;
    Level *top = presentBrowser(docs + "/BETA/x.txt");
    top->setDelegate(&delegate);
    platform::NavigationController *nav = top->navigationController();
    Level *cloudDocs = tapRowTitled(nav, "iCloud Documents");
    ASSERT_TRUE(cloudDocs);
    EXPECT_TRUE(cloudDocs->ubique());
    // Alpha, beta and gamma, with case ignored. The file a.txt and the package Keynote.pages are
    // left out, and beta/Inner appears only one level down.
    EXPECT_EQ(rowTitles(cloudDocs), QStringList({"Alpha", "beta", "gamma"}));
    Level *beta = tapRowTitled(nav, "beta");
    ASSERT_TRUE(beta);
    EXPECT_TRUE(beta->ubique()) << "a level inherits the store";
    EXPECT_EQ(rowTitles(beta), QStringList({"Inner"}));
    // The source was given as BETA/x.txt, yet the match ignores case, so beta counts as holding
    // it.
    EXPECT_FALSE(beta->selectButton()->isEnabled()) << "holds the source, in other case";
    Level *inner = tapRowTitled(nav, "Inner");
    ASSERT_TRUE(inner);
    inner->selectButton()->trigger();
    ASSERT_EQ(delegate.choices.size(), 1);
    EXPECT_EQ(delegate.choices.first().path, docs + "/beta/Inner");
    EXPECT_TRUE(delegate.choices.first().ubique);
}

TEST_F(ActivitiesTest, FoldersAreListedByNameAsTheBrowsersSortThem)
{
    // Made in an order the file system is unlikely to keep sorted.
    for (const char *name : {"zeta", "Folder 10", "alpha", "Folder 9", "Beta", "éclair"})
        makeFolder(name);
    Level *top = presentBrowser();
    Level *docs = tapRow(top->navigationController(), 0);
    ASSERT_TRUE(docs);
    // Case ignored, numbers by value, accents with their letter.
    EXPECT_EQ(rowTitles(docs), QStringList({"alpha", "Beta", "éclair", "Folder 9", "Folder 10", "zeta"}));
}
