// Searching from the local browser of the tab screen: the search screen, the
// results while typing, cancelling, and choosing a result.
#include "BrowserReadings.h"
#include "SharingSpy.h"
#include "browser/BVLocalTableViewController.h"
#include "browser/LocalFolderLoader.h"

#include "app/BVDelegate.h"
#include "app/BVTabViewController.h"
#include "components/search/SearchViewController.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include "LocalBrowserHome.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <memory>

using platform::UserDefaults;

class SearchScreenTest : public LocalBrowserHome {
protected:
    void SetUp() override
    {
        LocalBrowserHome::SetUp();
        if (HasFatalFailure())
            return;
        UserDefaults::standard().setBool(Pref::SearchShowLocation, false);
    }
    void TearDown() override
    {
        if (tabs && tabs->presentedViewController())
            tabs->dismiss(false);
        window.setRootViewController(nullptr);
        tabs.reset();
        platform::Dispatch::waitForGlobalQueues(10000);
        QApplication::processEvents();
        LocalBrowserHome::TearDown();
    }

    // The tab screen on a window; answers the local tab's root browser once
    // it lists `entries` items.
    BVLocalTableViewController *showTabs(int entries)
    {
        tabs = std::make_unique<BVTabViewController>();
        window.resize(420, 640);
        window.setRootViewController(tabs.get());
        window.makeKeyAndVisible();
        tabs->setSelectedIndex(0);
        nav = qobject_cast<platform::NavigationController *>(tabs->viewControllers().value(0));
        auto *root = nav ? qobject_cast<BVLocalTableViewController *>(nav->viewControllers().value(0)) : nullptr;
        EXPECT_TRUE(root);
        EXPECT_TRUE(waitUntil([&] { return root && root->listing().count() == entries; })) << "first listing";
        return root;
    }
    // Presents the search screen; answers its result browser once it has
    // listed the folder.
    BVTableViewController *openSearch(BVLocalTableViewController *root, int entries)
    {
        root->search();
        screen = root->searchScreen();
        EXPECT_TRUE(screen);
        BVTableViewController *results = root->resultsBrowser();
        EXPECT_TRUE(results && results->isSearchController());
        EXPECT_TRUE(waitUntil([&] { return results && results->listing().currentFiles().size() == entries; }));
        return results;
    }
    // Types `text` and waits for its results.
    QStringList search(BVTableViewController *results, const QString &text)
    {
        screen->setText(text);
        EXPECT_TRUE(waitUntil([&] { return !results->searchRunning(); }));
        QApplication::processEvents();
        return BrowserReadings::names(results);
    }

    platform::Window window;
    std::unique_ptr<BVTabViewController> tabs;
    platform::NavigationController *nav = nullptr;
    QPointer<SearchViewController> screen;
};

TEST_F(SearchScreenTest, TheLocalSearchCoversTheRootFolderOnlyIgnoringCaseAndDiacritics)
{
    makeFile("Report.PDF", "%PDF");
    makeFile("Sub/Report.PDF", "%PDF");
    makeFile("resume.txt");
    makeFile("notes.txt");
    makeFile("Straße.txt");
    BVLocalTableViewController *root = showTabs(5);
    BVTableViewController *results = openSearch(root, 5);
    ASSERT_TRUE(screen);
    EXPECT_EQ(tabs->presentedViewController(), screen->navigationController());
    EXPECT_EQ(screen->chips(), (QStringList{"PDF", "TXT", "RTF", "PNG", "JPG", "MOV", "M4V", "M4A", "MP3", "ZIP",
                                            "WEBLOC", "URL"}));
    struct Case {
        const char *text;
        QStringList found;
    };
    const Case cases[] = {
        {"pdf", {"Report.PDF"}}, // not the one in Sub
        {"Résumé", {"resume.txt"}},
        {"STRASSE", {"Straße.txt"}},
        {"txt", {"notes.txt", "resume.txt", "Straße.txt"}}, // sorted like the browser
        {"nothing like it", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(search(results, QString::fromUtf8(c.text)), c.found) << c.text;
    EXPECT_EQ(screen->suggestions(), QStringList{"Search suggestion nothing like it"});
}

TEST_F(SearchScreenTest, TheSameWordInOtherCapitalsKeepsTheResultsAnotherWordEmptiesThem)
{
    makeFile("Report.pdf");
    makeFile("other.txt");
    BVLocalTableViewController *root = showTabs(2);
    BVTableViewController *results = openSearch(root, 2);
    ASSERT_EQ(search(results, "rep"), QStringList{"Report.pdf"});
    {
        // The search cannot read the listing while the test holds it: what
        // shows is what the text change itself left.
        std::lock_guard hold(results->listing().lock());
        screen->setText("REP");
        EXPECT_EQ(BrowserReadings::names(results), QStringList{"Report.pdf"});
    }
    EXPECT_TRUE(waitUntil([&] { return !results->searchRunning(); }));
    {
        std::lock_guard hold(results->listing().lock());
        screen->setText("oth"); // another word: emptied at once
        EXPECT_TRUE(BrowserReadings::names(results).isEmpty());
    }
    EXPECT_TRUE(waitUntil([&] { return BrowserReadings::names(results) == QStringList{"other.txt"}; }));
    screen->setText(""); // clearing the text keeps them
    EXPECT_EQ(BrowserReadings::names(results), QStringList{"other.txt"});
}

TEST_F(SearchScreenTest, CancellingFromTheOverlayKeepsThePreviousResults)
{
    makeFile("Report.pdf");
    BVLocalTableViewController *root = showTabs(1);
    BVTableViewController *results = openSearch(root, 1);
    ASSERT_EQ(search(results, "rep"), QStringList{"Report.pdf"});
    makeFile("rep2.txt");
    ASSERT_TRUE(waitUntil([&] { return results->listing().currentFiles().size() == 2; }));
    {
        // The search cannot read the listing until the overlay was tapped.
        std::lock_guard hold(results->listing().lock());
        screen->setText("REP");
        BVDelegate::sharedBrevane()->hudWasCancelled();
    }
    EXPECT_TRUE(waitUntil([&] { return !results->searchRunning(); }));
    QApplication::processEvents();
    EXPECT_EQ(BrowserReadings::names(results), QStringList{"Report.pdf"});
    // Not cancelled, the same search finds the new file.
    EXPECT_EQ(search(results, "Rep"), (QStringList{"rep2.txt", "Report.pdf"}));
}

TEST_F(SearchScreenTest, ChoosingAFileOpensItInItsFolderAFolderIsOnlyShown)
{
    makeFile("Doc.txt", "words");
    makeFolder("Docs");
    BVLocalTableViewController *root = showTabs(2);
    BVTableViewController *results = openSearch(root, 2);
    ASSERT_EQ(search(results, "doc"), (QStringList{"Doc.txt", "Docs"}));

    // The folder: the search screen goes and the folder is shown (entered:
    // a folder's own type is plain data); nothing opens.
    results->mainTableView()->tapRow({0, 1});
    EXPECT_FALSE(tabs->presentedViewController());
    ASSERT_TRUE(waitUntil([&] { return nav->viewControllers().size() == 2; }));
    auto *shown = qobject_cast<BVTableViewController *>(nav->topViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->path().toLocalFile(), docPath("Docs"));
    ASSERT_TRUE(waitUntil([&] { return shown->scrollToFile().isEmpty(); }));
    EXPECT_FALSE(tabs->presentedViewController());

    // The file, downloaded (a local file is): shown, then opened.
    results = openSearch(root, 2);
    ASSERT_EQ(search(results, "doc.txt"), QStringList{"Doc.txt"});
    results->mainTableView()->tapRow({0, 0});
    EXPECT_TRUE(waitUntil([&] { return tabs->presentedViewController() != nullptr; }));
    platform::ViewController *viewer = tabs->presentedViewController();
    if (auto *wrapper = qobject_cast<platform::NavigationController *>(viewer))
        viewer = wrapper->topViewController();
    ASSERT_TRUE(viewer);
    EXPECT_STREQ(viewer->metaObject()->className(), "TextDocumentViewController");
}

TEST_F(SearchScreenTest, TypingLetterByLetterSearchesTheWholeWordAndTheOverlayGoes)
{
    makeFile("Report.pdf");
    makeFile("other.txt");
    BVLocalTableViewController *root = showTabs(2);
    BVTableViewController *results = openSearch(root, 2);
    ASSERT_TRUE(screen && screen->searchBar());
    // Each letter arrives while the previous one's overlay is still being
    // set up (which runs the event loop), as fast typing does.
    auto *bar = screen->searchBar();
    QTimer::singleShot(0, bar, [bar] { QTest::keyClicks(bar, QStringLiteral("ep")); });
    QTest::keyClicks(bar, QStringLiteral("r"));
    EXPECT_TRUE(waitUntil([&] { return BrowserReadings::names(results) == QStringList{"Report.pdf"}; }))
        << BrowserReadings::names(results).join(',').toStdString();
    EXPECT_EQ(screen->suggestions(), QStringList{"Search suggestion rep"});
    EXPECT_TRUE(waitUntil([] { return !BVDelegate::sharedBrevane()->hudShown(); }, 3000)) << "the overlay stays up";
}
