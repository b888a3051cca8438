// Searching by name: the search screen of a root browser with its result
// browser, the text changes that start searches off the main thread, and the
// search over the browser's own folder (the iCloud browser searches the
// whole drive instead).
#include "BVTableViewController.h"

#include "components/search/SearchViewController.h"
#include "vocabulary/BVCoordinator.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/SearchText.h"
#include "platform/ui/NavigationController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QPointer>

using platform::Dispatch;
using platform::L;

namespace {
// The generation of the search running on this thread (0: none).
thread_local quint64 t_searchGeneration = 0;

// The search screen forwards its text to the result browser.
class ResultsForwarder : public QObject, public SearchViewControllerDelegate {
public:
    ResultsForwarder(BVTableViewController *results, QObject *parent) : QObject(parent), m_results(results) {}
    void searchViewControllerSearchTextDidChange(SearchViewController *, const QString &text) override
    {
        if (m_results)
            m_results->searchTextDidChange(text);
    }

private:
    QPointer<BVTableViewController> m_results;
};
} // namespace

bool BVTableViewController::stopSearching() const
{
    if (m_stopSearching)
        return true;
    // A search of an older text stops as soon as a newer one starts.
    return t_searchGeneration != 0 && t_searchGeneration != m_searchGeneration;
}

QString BVTableViewController::searchHistoryPath()
{
    return QDir(BVCoordinator::shared()->applicationDocumentsDirectory()).filePath(QStringLiteral(".searchHistory"));
}

QString BVTableViewController::lastSearchText() const
{
    std::lock_guard guard(m_listing.lock());
    return m_lastSearchText;
}

void BVTableViewController::waitForSearches()
{
    m_stopSearching = true;
    // Each search looks at the flag after every item: they end at once.
    QElapsedTimer waited;
    waited.start();
    while (m_searchesRunning > 0 && waited.elapsed() < 10000)
        QThread::msleep(1);
}

bool BVTableViewController::isSearching() const { return m_searchScreen && m_searchScreen->isOnScreen(); }

BVTableViewController *BVTableViewController::makeResultsBrowser()
{
    auto *results = makeBrowser(m_path);
    results->setSearchController(true);
    return results;
}

void BVTableViewController::search()
{
    if (initializing() || isSearchController())
        return;
    if (m_results)
        m_results->setStopSearching(true);
    BVTableViewController *results = makeResultsBrowser();
    results->m_root = true;
    results->m_path = m_path;
    results->m_sortType = m_sortType.load();
    results->setStopSearching(true);
    m_results = results;

    auto *screen = new SearchViewController;
    screen->setChips({QStringLiteral("PDF"), QStringLiteral("TXT"), QStringLiteral("RTF"), QStringLiteral("PNG"),
                      QStringLiteral("JPG"), QStringLiteral("MOV"), QStringLiteral("M4V"), QStringLiteral("M4A"),
                      QStringLiteral("MP3"), QStringLiteral("ZIP"), QStringLiteral("WEBLOC"), QStringLiteral("URL")});
    screen->setPlaceholder(L("Search"));
    screen->setTitle(L("Search"));
    screen->setResultsController(results);
    screen->setDelegate(new ResultsForwarder(results, screen));
    results->m_searchScreen = screen;
    m_searchScreen = screen;
    const QString history = searchHistoryPath();
    screen->setHistoryPath(history);

    auto *nav = new platform::NavigationController(screen);
    screen->setParent(nav);
    nav->setModalPresentationStyle(platform::ViewController::PresentationStyle::FullScreen);
    BVCoordinator *coordinator = BVCoordinator::shared();
    platform::ViewController *presenter = coordinator->controller() ? coordinator->controller() : this;
    if (!presenter->present(nav, true, [history] {
            BVCoordinator::shared()->addSkipBackupAttributeToItemAtPath(history);
        }))
        delete nav;
}

void BVTableViewController::searchTextDidChange(const QString &text)
{
    BVCoordinator *coordinator = BVCoordinator::shared();
    setStopSearching(true);
    const quint64 generation = ++m_searchGeneration;
    // Hiding and showing the overlay run the event loop, where the next
    // letters typed start their own searches: this one then gives way.
    coordinator->hideHUD(nullptr);
    if (generation != m_searchGeneration)
        return;
    {
        std::lock_guard guard(m_listing.lock());
        if (text.isEmpty())
            return; // clearing the text keeps the results
        // Another word (not the same one in other capitals): the results go.
        if (!m_lastSearchText.isEmpty() && m_lastSearchText.toUpper() != text.toUpper()) {
            m_listing.setSearchFiles({});
            reloadFiles();
            reloadData();
        }
        m_lastSearchText = text;
    }
    if (m_searchScreen)
        m_searchScreen->setSuggestions({platform::stringWithFormat(L("Search suggestion %@"), {text})});
    setStopSearching(false);
    const QPointer<BVTableViewController> self(this);
    coordinator->showHUD(nullptr, L("Searching"), QString(), true, 0.2);
    coordinator->setHUDTitleWithBlock(L("Searching"), QString(), [self] {
        if (self)
            self->cancelSearch();
    });
    if (!self || generation != m_searchGeneration)
        return;
    ++m_searchesRunning;
    // The browser outlives its searches: its destructor stops them and waits.
    Dispatch::global(
        [this, self, text, generation] {
            t_searchGeneration = generation;
            const bool finished = updateFilteredContentForProductName(text, QString());
            t_searchGeneration = 0;
            --m_searchesRunning;
            Dispatch::main([self, finished, generation] {
                if (!self)
                    return;
                if (generation != self->m_searchGeneration)
                    return; // a newer search owns the overlay and the list
                // The results first: hiding the overlay takes a moment.
                if (finished) {
                    std::lock_guard guard(self->m_listing.lock());
                    self->reloadData();
                }
                BVCoordinator::shared()->hideHUD(nullptr);
            });
        },
        platform::QueuePriority::Background);
}

bool BVTableViewController::updateFilteredContentForProductName(const QString &text, const QString &container)
{
    QList<FileInfoPtr> candidates;
    {
        std::lock_guard guard(m_listing.lock());
        candidates = m_listing.currentFiles();
    }
    if (!container.isEmpty()) {
        QList<FileInfoPtr> kept;
        for (const FileInfoPtr &entry : std::as_const(candidates)) {
            if (stopSearching())
                return false;
            if (entry->containerName == container)
                kept << entry;
        }
        candidates = kept;
    }
    const platform::SearchText::Needle needle(text);
    BVCoordinator *coordinator = BVCoordinator::shared();
    const QPointer<BVTableViewController> self(this);
    QList<FileInfoPtr> matches;
    qsizetype reported = -1;
    QElapsedTimer sinceCount;
    for (const FileInfoPtr &entry : std::as_const(candidates)) {
        if (needle.matches(entry->displayName.isEmpty() ? entry->title() : entry->displayName))
            matches << entry;
        // The overlay counts every tenth match (once per count, at most
        // every 50 ms, so that thousands of matches do not flood the main thread).
        if (matches.size() % 10 == 0 && matches.size() != reported &&
            (!sinceCount.isValid() || sinceCount.elapsed() >= 50)) {
            sinceCount.start();
            reported = matches.size();
            coordinator->setHUDTitleWithBlock(
                platform::stringWithFormat(L("Searching (%lu)"), {QString::number(matches.size())}),
                L("Tap to cancel"), [self] {
                    if (self)
                        self->cancelSearch();
                });
        }
        if (stopSearching())
            return false;
    }
    const QList<FileInfoPtr> sorted = sortFiles(matches);
    std::lock_guard guard(m_listing.lock());
    m_listing.setSearchFiles(sorted);
    return true;
}
