// Measures the iCloud browser over one large folder of the drive: how long a
// change report takes to reach the listing and its redraw, what a full update
// of the folder costs, how long the main thread is held while 1,000 items
// arrive at once, and the heap each listed item costs.
//
// usage: cloud_browser_bench ITEMS [ROUNDS]
#include "BenchHome.h"
#include "BenchSupport.h"
#include "app/BVDelegate.h"
#include "app/BrevaneIdentity.h"
#include "browser/BViCloudTableViewController.h"
#include "icloud/RBiCloud.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/EmbeddedCloudServer.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ubiquity/SyncEngine.h"
#include "platform/ubiquity/UbiquityKeys.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "vocabulary/Notifications.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace platform;

using bench::pumpUntil;
using bench::threadCpuMs;

namespace {

// malloc_trim(0) gives free heap memory back first, so mallinfo2's uordblks counts only bytes in
// allocated blocks.
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

QString itemPath(const QString &folder, int i)
{
    // Pads the number to six digits, e.g. 42 becomes item-000042.txt, so name order matches number
    // order up to 999,999.
    return QStringLiteral("%1/Documents/Big/item-%2.txt").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen Qt platform lets the windows be created and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    // At least 1,000 items, so the 1,000-item arrival test has a folder of comparable size. The
    // default is 20,000 items and 10 rounds.
    const int items = argc > 1 ? std::max(1000, atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    const bench::BenchHome dir(QStringLiteral("cloud-browser"));
    const QString folder = CloudDrive::folderForIdentifier(RBiCloud::DefaultContainerIdentifier);
    {
        EmbeddedCloudServer server(CloudDrive::serverFolder(AppHome::root()));
        server.addContainer({RBiCloud::DefaultContainerIdentifier, RBiCloud::DefaultContainerName});
        for (int start = 0; start < items; start += 10000) {
            QList<QPair<QString, QByteArray>> files;
            for (int i = start; i < std::min(items, start + 10000); ++i)
                files.append({itemPath(folder, i), QByteArray::number(i)});
            server.putMany(files, QStringLiteral("bench"));
        }
    }
    // The store and its query have every item before the browser is measured.
    RBiCloud *cloud = RBiCloud::sharedCloud();
    cloud->setupiCloudDocumentSyncWithUbiquityContainer();
    CloudDrive &drive = CloudDrive::shared();
    // Waits up to 15 minutes for at least items + 1 results, e.g. 20,001 for the default. If they
    // never arrive, the program exits with 1.
    if (!pumpUntil([&] { return cloud->currentResults().size() >= qsizetype(items) + 1; }, 900000)) {
        std::fprintf(stderr, "the query never listed the items\n");
        return 1;
    }
    pumpUntil([&] { return drive.engine()->isIdle(); }, 60000);
    // The shared delegate is created before heapBefore is taken, so its own allocations don't
    // count against the listed items.
    BVDelegate::sharedBrevane();
    const size_t heapBefore = heapInUse();
    QElapsedTimer detailClock;
    detailClock.start();
    qint64 addedAt = 0;
    // With BENCH_DETAIL set, this notes when the Added notification is posted; the observer added
    // later prints the time from here to its own call.
    if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
        NotificationCenter::defaultCenter().addObserver(&detailClock, Notify::FilesUbiqueAdded, {},
                                                        [&](const Notification &) { addedAt = detailClock.nsecsElapsed(); });

    auto *root = new BViCloudTableViewController;
    auto nav = std::make_unique<NavigationController>(root);
    auto window = std::make_unique<Window>();
    window->resize(420, 800);
    window->setRootViewController(nav.get());
    window->makeKeyAndVisible();
    const QUrl bigFolder = QUrl::fromLocalFile(drive.absolutePath(folder + QStringLiteral("/Documents/Big")));
    // The root listing has to show something before the folder browser is pushed on top of it.
    pumpUntil([&] { return root->listing().count() > 0; }, 60000);
    auto *browser = new BViCloudTableViewController;
    browser->setPath(bigFolder);
    nav->pushViewController(browser, false);
    // The count has to equal items exactly; otherwise the program prints how many were listed and
    // exits with 1.
    if (!pumpUntil([&] { return browser->listing().count() == items; }, 120000)) {
        std::fprintf(stderr, "the browser listed %lld of %d\n", qint64(browser->listing().count()), items);
        return 1;
    }
    pumpUntil([] { return false; }, 500);
    // The std::min keeps the unsigned subtraction from wrapping when the heap shrank, giving 0
    // instead. A 40 MB growth over 20,000 items gives 2,000 bytes.
    const double bytesPerItem = double(heapInUse() - std::min(heapInUse(), heapBefore)) / items;

    // 1. A change report for one shown item, from the query's delivery to the
    // listing and the redraw of the cell.
    QElapsedTimer clock;
    double delivered = -1;
    QString waitingFor;
    // Records only the first report for waitingFor in each round; delivered is reset to -1 before
    // every put.
    NotificationCenter::defaultCenter().addObserver(&clock, Notify::FilesUbiqueUpdated, {}, [&](const Notification &n) {
        for (const MetadataItemPtr &i : n.object.value<MetadataItemList>())
            if (delivered < 0 && i->path() == waitingFor)
                delivered = clock.nsecsElapsed() / 1e6;
    });
    EmbeddedCloudServer other(CloudDrive::serverFolder(AppHome::root()));
    std::vector<double> changeMs;
    for (int r = 0; r < rounds; ++r) {
        // Cycles over items 0 to 7: with 10 rounds, the last two rounds revisit items 0 and 1.
        const int index = r % 8; // rows in sight
        const QString rel = itemPath(folder, index);
        waitingFor = drive.absolutePath(rel);
        // The record is looked up before the change. The wait below watches this same record's
        // bytes field until it holds the new size.
        const FileInfoPtr entry = browser->infoOfEntryWithFileURL(QUrl::fromLocalFile(waitingFor));
        // Each round's content has its own length: round 0 gives 36 bytes, so the bytes check
        // can't pass on an earlier round's value.
        const QByteArray content = QByteArray("changed on the other device, round ") + QByteArray::number(r);
        const auto current = other.item(rel);
        delivered = -1;
        clock.start();
        other.putFile(rel, content, current ? current->version : QString(), QStringLiteral("bench"));
        // From the delivery on, the time is the browser's.
        if (!pumpUntil([&] { return delivered >= 0; }, 10000))
            continue;
        QElapsedTimer shown;
        shown.start();
        // If the entry was not found, this waits the full 5 s and the round's time includes that
        // wait.
        pumpUntil([&] { return entry && entry->bytes == quint64(content.size()); }, 5000);
        QCoreApplication::processEvents(); // the coalesced reload
        // repaint() paints at once instead of queueing an update, so the paint falls inside the
        // measured time.
        browser->mainTableView()->viewport()->repaint();
        changeMs.push_back(shown.nsecsElapsed() / 1e6);
        pumpUntil([] { return false; }, 200);
    }

    if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
        const MetadataItemList results = cloud->currentResults();
        MetadataItemPtr item;
        for (const auto &i : results)
            if (i->path() == drive.absolutePath(itemPath(folder, 3)))
                item = i;
        QElapsedTimer t;
        t.start();
        // The timestamps accumulate from one clock; the print below subtracts neighbours to give
        // the change, reload, repaint and sort times separately.
        browser->iCloudFilesDidChange1({}, {item}, {});
        const double a = t.nsecsElapsed() / 1e6;
        browser->reloadData();
        const double b = t.nsecsElapsed() / 1e6;
        browser->mainTableView()->viewport()->repaint();
        const double c = t.nsecsElapsed() / 1e6;
        (void)browser->sortFiles(browser->listing().currentFiles());
        const double d = t.nsecsElapsed() / 1e6;
        std::fprintf(stderr, "detail: change %.1f reload %.1f repaint %.1f sort %.1f\n", a, b - a, c - b, d - c);
    }
    // 2. A full update of the whole folder, redraw included.
    std::vector<double> fullMs;
    // At least 3 rounds, otherwise half of rounds: 10 rounds give 5.
    for (int r = 0; r < std::max(3, rounds / 2); ++r) {
        // The results are copied before the timer starts, so the copy isn't part of the full
        // update time.
        const MetadataItemList results = cloud->currentResults();
        QElapsedTimer t;
        t.start();
        browser->filesUbiqueDidFullUpdate(results);
        browser->mainTableView()->viewport()->repaint();
        fullMs.push_back(t.nsecsElapsed() / 1e6);
    }

    // 3. 1,000 items arrive at once: the longest gap between main-loop turns.
    QElapsedTimer gapClock;
    gapClock.start();
    qint64 last = gapClock.nsecsElapsed();
    double lastCpu = threadCpuMs();
    double longestGapMs = 0;
    double longestWorkMs = 0; // the main thread's own CPU time in that gap
    QTimer ticker;
    ticker.setInterval(1);
    // Every tick records the wall time and the thread CPU time since the previous tick; a long gap
    // means the main loop was blocked.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = gapClock.nsecsElapsed();
        const double cpu = threadCpuMs();
        longestGapMs = std::max(longestGapMs, (now - last) / 1e6);
        longestWorkMs = std::max(longestWorkMs, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    });
    {
        QList<QPair<QString, QByteArray>> files;
        // The new names continue after the existing ones: with 20,000 items they run from
        // item-020000 to item-020999.
        for (int i = items; i < items + 1000; ++i)
            files.append({itemPath(folder, i), QByteArray::number(i)});
        other.putMany(files, QStringLiteral("bench"));
    }
    double addedHandled = 0;
    if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
        // Observers run in the order they were added: the browser's between these two.
        NotificationCenter::defaultCenter().addObserver(&gapClock, Notify::FilesUbiqueAdded, {}, [&](const Notification &) {
            std::fprintf(stderr, "detail: added handled by the browsers in %.1f ms\n",
                         (detailClock.nsecsElapsed() - addedAt) / 1e6);
            addedHandled = 1;
        });
    }
    // The baselines are reset right before the ticker starts, so building and sending the files
    // above doesn't count as a gap.
    last = gapClock.nsecsElapsed();
    lastCpu = threadCpuMs();
    longestGapMs = 0;
    longestWorkMs = 0;
    ticker.start();
    const bool arrived = pumpUntil([&] { return browser->listing().count() == items + 1000; }, 120000);
    // Keeps ticking for 300 ms after the last item arrives, to catch any work that follows.
    pumpUntil([] { return false; }, 300);
    ticker.stop();

    std::sort(changeMs.begin(), changeMs.end());
    std::sort(fullMs.begin(), fullMs.end());
    // Each list is sorted, so back() is the worst value; an empty list reports -1.
    const double worstChange = changeMs.empty() ? -1 : changeMs.back();
    const double worstFull = fullMs.empty() ? -1 : fullMs.back();
    std::printf("items in the folder: %d; change rounds: %zu\n", items, changeMs.size());
    std::printf("bench change report to listing and redraw, worst of %zu, %d items: brevane %.1f ms, bound 100 ms, "
                "time-ratio %.2f\n",
                changeMs.size(), items, worstChange, worstChange / 100.0);
    std::printf("bench full update of the folder with redraw, worst of %zu, %d items: brevane %.1f ms, bound 1000 ms, "
                "time-ratio %.2f\n",
                fullMs.size(), items, worstFull, worstFull / 1000.0);
    std::printf("bench longest main-thread block while 1000 items arrive, %d items: brevane %.1f ms, bound 50 ms, "
                "time-ratio %.2f%s\n",
                items, longestGapMs, longestGapMs / 50.0, arrived ? "" : " (not all arrived)");
    std::printf("main thread's own work in that longest turn: %.1f ms (the rest of the gap is the thread waiting "
                "for a core)\n",
                longestWorkMs);
    std::printf("memory per listed item, %d items: %.0f bytes\n", items, bytesPerItem);

    // The root is cleared so the window no longer refers to nav while both are destroyed, the
    // window first.
    window->setRootViewController(nullptr);
    window.reset();
    nav.reset();
    if (cloud->query())
        cloud->query()->stopQuery();
    cloud->removeObserving();
    CloudDrive::shutdownShared();
    return 0;
}
