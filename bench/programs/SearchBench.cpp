// Measures the search over the cloud drive: ITEMS items in many folders,
// a search for "rep" ignoring case and diacritics over all of them (warm),
// against `find TREE -iname '*rep*'` over a plain tree of the same names; and
// how long the first results take to show after the text changes.
//
// usage: search_bench ITEMS [ROUNDS]
// Prints "search ms", "first search ms" (before the drive's order is made),
// "find ms", "first results ms", the match counts.
#include "BenchHome.h"
#include "BenchSupport.h"
#include "app/BVDelegate.h"
#include "app/BrevaneIdentity.h"
#include "browser/BViCloudTableViewController.h"
#include "icloud/RBiCloud.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/SearchText.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/EmbeddedCloudServer.h"
#include "platform/ubiquity/MetadataItem.h"
#include "platform/ubiquity/SyncEngine.h"
#include "platform/ubiquity/UbiquityKeys.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;

using bench::pumpUntil;
using bench::threadCpuMs;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Names of every kind: plain, with "rep" in other capitals, with accents
// that fold to "rep" (which only a diacritic-insensitive search finds), and
// many that do not match.
QString itemName(int i)
{
    switch (i % 10) {
    case 0: return QStringLiteral("Report %1.pdf").arg(i);
    case 1: return QStringLiteral("PREP notes %1.txt").arg(i);
    case 2: return QStringLiteral("Répertoire %1.txt").arg(i);
    case 3: return QStringLiteral("invoice %1.pdf").arg(i);
    case 4: return QStringLiteral("photo %1.jpg").arg(i);
    case 5: return QStringLiteral("song %1.mp3").arg(i);
    case 6: return QStringLiteral("draft %1.rtf").arg(i);
    case 7: return QStringLiteral("plan %1.txt").arg(i);
    case 8: return QStringLiteral("résumé %1.docx").arg(i);
    default: return QStringLiteral("archive %1.zip").arg(i);
    }
}

QString relativePath(int i) { return QStringLiteral("Folder %1/%2").arg(i / 1000, 3, 10, QLatin1Char('0')).arg(itemName(i)); }

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    const int items = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    const bench::BenchHome dir(QStringLiteral("search-bench"));
    const QString folder = CloudDrive::folderForIdentifier(RBiCloud::DefaultContainerIdentifier);
    const QString tree = dir.path() + QStringLiteral("/tree");
    const SearchText::Needle needle(QStringLiteral("rep"));
    int expected = 0;
    {
        EmbeddedCloudServer server(CloudDrive::serverFolder(AppHome::root()));
        server.addContainer({RBiCloud::DefaultContainerIdentifier, RBiCloud::DefaultContainerName});
        for (int start = 0; start < items; start += 10000) {
            QList<QPair<QString, QByteArray>> files;
            for (int i = start; i < std::min(items, start + 10000); ++i) {
                files.append({folder + QStringLiteral("/Documents/") + relativePath(i), QByteArray()});
                // The same names as plain files, for find.
                const QString plain = tree + QLatin1Char('/') + relativePath(i);
                QDir().mkpath(QFileInfo(plain).path());
                QFile(plain).open(QIODevice::WriteOnly);
                if (needle.matches(itemName(i)))
                    ++expected;
            }
            server.putMany(files, QStringLiteral("bench"));
        }
    }
    RBiCloud *cloud = RBiCloud::sharedCloud();
    cloud->setupiCloudDocumentSyncWithUbiquityContainer();
    if (!pumpUntil([&] { return cloud->currentResults().size() >= qsizetype(items); }, 900000)) {
        std::fprintf(stderr, "the query never listed the items\n");
        return 1;
    }
    pumpUntil([&] { return CloudDrive::shared().engine()->isIdle(); }, 60000);
    BVDelegate::sharedBrevane();

    auto *root = new BViCloudTableViewController;
    auto nav = std::make_unique<NavigationController>(root);
    auto window = std::make_unique<Window>();
    window->resize(420, 800);
    window->setRootViewController(nav.get());
    window->makeKeyAndVisible();
    pumpUntil([&] { return root->listing().count() > 0; }, 60000);
    auto *results = new BViCloudTableViewController;
    results->setSearchController(true);
    results->setPath(root->path());
    nav->pushViewController(results, false);

    // 1. The search itself, warm (one run first), to its sorted results.
    // On a thread of its own, as the browser runs it.
    const auto timedSearch = [&] {
        QElapsedTimer t;
        t.start();
        std::thread worker([&] { results->updateFilteredContentForProductName(QStringLiteral("rep"), QString()); });
        worker.join();
        return t.nsecsElapsed() / 1e6;
    };
    // The first search of a list sorts what it finds and has the drive's
    // order made in the background for the next ones: warm is once it is.
    const double coldMs = timedSearch();
    if (!pumpUntil([&] { return results->searchOrderReady(); }, 120000))
        std::fprintf(stderr, "the search order was never made\n");
    std::vector<double> searchMs;
    qsizetype found = 0;
    for (int r = 0; r < rounds; ++r) {
        searchMs.push_back(timedSearch());
        found = results->listing().searchFiles().size();
        QCoreApplication::processEvents(); // the overlay's counts
    }

    // 2. find over the plain tree, warm.
    std::vector<double> findMs;
    qsizetype findFound = 0;
    for (int r = 0; r <= rounds; ++r) {
        QProcess find;
        QElapsedTimer t;
        t.start();
        find.start(QStringLiteral("find"), {tree, QStringLiteral("-iname"), QStringLiteral("*rep*")});
        find.waitForFinished(600000);
        const QByteArray out = find.readAllStandardOutput();
        if (r > 0) // the first run warms the cache
            findMs.push_back(t.nsecsElapsed() / 1e6);
        findFound = out.count('\n');
    }

    // 3. From a text change to the results on screen.
    std::vector<double> firstMs;
    for (int r = 0; r < rounds; ++r) {
        results->searchTextDidChange(QStringLiteral("zzz no such name"));
        pumpUntil([&] { return !results->searchRunning(); }, 60000);
        QElapsedTimer t;
        t.start();
        results->searchTextDidChange(r % 2 ? QStringLiteral("REP") : QStringLiteral("rep"));
        pumpUntil([&] { return !results->searchRunning() && results->mainTableView()->numberOfRows(0) > 0; },
                  60000);
        QCoreApplication::processEvents();
        firstMs.push_back(t.nsecsElapsed() / 1e6);
    }

    if (qEnvironmentVariableIsSet("BENCH_DETAIL")) { // where the search time goes
        QElapsedTimer t;
        t.start();
        const MetadataItemList all = cloud->currentResults();
        const double list = t.nsecsElapsed() / 1e6;
        int n = 0;
        for (const MetadataItemPtr &item : all)
            n += needle.matches(item->valueForAttribute(platform::ubiquity::ItemFSNameKey).toString());
        const double scan = t.nsecsElapsed() / 1e6;
        for (const MetadataItemPtr &item : all)
            (void)item->valuesForAttributes({platform::ubiquity::ItemFSNameKey, QStringLiteral("x")});
        const double values = t.nsecsElapsed() / 1e6;
        const QList<FileInfoPtr> sorted = results->sortFiles(results->listing().searchFiles());
        const double sort = t.nsecsElapsed() / 1e6;
        std::fprintf(stderr, "detail: list %.1f scan %.1f (%d) values %.1f sort %.1f\n", list, scan - list, n,
                     values - scan, sort - values);
    }
    std::printf("search ms: %.2f\n", median(searchMs));
    std::printf("first search ms: %.2f\n", coldMs);
    std::printf("find ms: %.2f\n", median(findMs));
    std::printf("first results ms: %.2f\n", median(firstMs));
    std::printf("matches: brevane %lld, expected %d, find %lld\n", qint64(found), expected, qint64(findFound));
    nav->popViewController(false);
    window->setRootViewController(nullptr);
    return found == expected ? 0 : 2;
}
