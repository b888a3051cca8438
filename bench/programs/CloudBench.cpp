// Measures the cloud drive under a large container: how long one changed
// file takes to reach the iCloud store's notifications, and what the sync
// engine's handling of one change costs with 1,000 and with N items.
#include "BenchHome.h"
#include "BenchSupport.h"
#include "app/BrevaneIdentity.h"
#include "icloud/RBiCloud.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/EmbeddedCloudServer.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ubiquity/SyncEngine.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace platform;

using bench::pumpUntil;
using bench::threadCpuMs;

namespace {

// Samples from one call of runPhase: latencies in milliseconds for server-side and local changes,
// the engine's handling time per server change in microseconds, and the seconds spent filling the
// container.
struct Phase {
    std::vector<double> serverLatencyMs;
    std::vector<double> localLatencyMs;
    std::vector<double> handlingUs;
    double setupSeconds = 0;
};

// Takes the vector by value, so sorting leaves the caller's samples alone. Answers -1 when there
// are none, else the upper middle value: of four sorted values, index 2.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds a fresh home holding `items` files and waits until the engine and the query have them
// all. It then runs `rounds` server changes and `rounds` local edits, timing each through one
// observer, and shuts the shared drive down at the end.
Phase runPhase(int items, int rounds)
{
    Phase phase;
    // On a memory file system when there is one: the setup creates a file per version.
    const bench::BenchHome dir(QStringLiteral("cloud-bench"));
    const QString folder = CloudDrive::folderForIdentifier(RBiCloud::DefaultContainerIdentifier);
    QElapsedTimer setup;
    setup.start();
    {
        // This server lives only inside the braces, so it is destroyed before the shared cloud is
        // set up.
        EmbeddedCloudServer server(CloudDrive::serverFolder(AppHome::root()));
        server.addContainer({RBiCloud::DefaultContainerIdentifier, RBiCloud::DefaultContainerName});
        const int perFolder = 1000;
        // Files go to the server 10,000 per putMany call. With 25,000 items the batches are
        // 0-9,999, 10,000-19,999 and 20,000-24,999, and item i lands in folder f(i/1000).
        for (int start = 0; start < items; start += 10000) {
            QList<QPair<QString, QByteArray>> files;
            for (int i = start; i < std::min(items, start + 10000); ++i)
                files.append({QStringLiteral("%1/Documents/f%2/item-%3.txt").arg(folder).arg(i / perFolder).arg(i),
                              QByteArray::number(i)});
            server.putMany(files, QStringLiteral("bench"));
        }
    }
    std::fprintf(stderr, "server filled: %.1f s\n", setup.elapsed() / 1000.0);
    RBiCloud *cloud = RBiCloud::sharedCloud();
    cloud->setupiCloudDocumentSyncWithUbiquityContainer();
    CloudDrive &drive = CloudDrive::shared();
    // One folder per 1,000 files, rounded up: 100,000 items give 100 folders and 1,001 give 2. The
    // waits below count files plus folders.
    const int folders = (items + 999) / 1000;
    // The result of each wait is not checked; after ten minutes the phase goes on with whatever
    // has arrived.
    pumpUntil([&] { return drive.engine()->itemCount() >= items + folders; }, 600000, 1);
    std::fprintf(stderr, "engine has the items: %.1f s\n", setup.elapsed() / 1000.0);
    pumpUntil([&] { return cloud->currentResults().size() >= items + folders; }, 600000, 1);
    pumpUntil([&] { return drive.engine()->isIdle(); }, 60000, 1);
    phase.setupSeconds = setup.elapsed() / 1000.0;

    QString waitingFor;
    std::function<bool(const MetadataItemPtr &)> showsChange;
    QElapsedTimer clock;
    double latency = -1;
    // The observer is keyed by &phase so it can be removed before returning, since the handler
    // reads locals by reference. Only the first match counts in each round, because latency is
    // reset to -1 before each change.
    NotificationCenter::defaultCenter().addObserver(&phase, Notify::FilesUbiqueUpdated, {}, [&](const Notification &n) {
        for (const MetadataItemPtr &i : n.object.value<MetadataItemList>())
            if (latency < 0 && i->path() == waitingFor && showsChange(i))
                latency = clock.nsecsElapsed() / 1e6;
    });
    EmbeddedCloudServer other(CloudDrive::serverFolder(AppHome::root())); // the other device
    for (int r = 0; r < rounds; ++r) {
        // The stride 7919 spreads the rounds over the container. With 1,000 items, round 1 picks
        // item 919 and round 2 picks 838.
        const int index = (r * 7919) % items;
        const QString rel = QStringLiteral("%1/Documents/f%2/item-%3.txt").arg(folder).arg(index / 1000).arg(index);
        waitingFor = drive.absolutePath(rel);
        pumpUntil([] { return false; }, 300, 1); // let earlier batches settle
        latency = -1;
        const auto current = other.item(rel);
        const QByteArray content = QByteArray("changed ") + QByteArray::number(r);
        // The size is captured by value because content ends with this iteration, while
        // showsChange is called later from the observer.
        showsChange = [&, size = content.size()](const MetadataItemPtr &i) {
            return i->valueForAttribute(QStringLiteral("NSMetadataItemFSSizeKey")).toLongLong() == size;
        };
        // The clock starts right before the put, so the latency covers everything up to the
        // observer seeing the new size.
        clock.start();
        other.putFile(rel, content, current ? current->version : QString(), QStringLiteral("bench"));
        // A round with no matching notification within 5 s adds no latency sample, but its
        // handling time is still recorded.
        if (pumpUntil([&] { return latency >= 0; }, 5000, 1))
            phase.serverLatencyMs.push_back(latency);
        phase.handlingUs.push_back(double(drive.engine()->lastHandlingMicros()));
    }
    // Local changes: a downloaded file edited on this device.
    for (int r = 0; r < rounds; ++r) {
        // A different stride and offset than the server rounds use. Round 0 picks item 13, round 1
        // picks (104,729 + 13) mod items.
        const int index = (r * 104729 + 13) % items;
        const QString rel = QStringLiteral("%1/Documents/f%2/item-%3.txt").arg(folder).arg(index / 1000).arg(index);
        waitingFor = drive.absolutePath(rel);
        drive.startDownloadingUbiquitousItem(waitingFor);
        pumpUntil(
            [&] {
                const auto it = drive.syncItem(waitingFor);
                return it && it->status() == DownloadStatus::Current;
            },
            10000, 1);
        pumpUntil([] { return false; }, 300, 1);
        // "edited here" is 11 bytes, which is the size the notification has to show.
        showsChange = [](const MetadataItemPtr &i) {
            return i->valueForAttribute(QStringLiteral("NSMetadataItemFSSizeKey")).toLongLong() == 11;
        };
        latency = -1;
        clock.start();
        QFile f(waitingFor);
        // If the file can't be opened, nothing is written and the round waits out its 5 s without
        // a sample.
        if (f.open(QIODevice::WriteOnly)) {
            f.write("edited here");
            f.close();
        }
        if (pumpUntil([&] { return latency >= 0; }, 5000, 1))
            phase.localLatencyMs.push_back(latency);
    }
    // This removal is needed because the handler refers to locals of this call.
    NotificationCenter::defaultCenter().removeObserver(&phase);
    cloud->query()->stopQuery();
    cloud->removeObserving();
    cloud->clearInfoMap();
    CloudDrive::shutdownShared();
    return phase;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    // The defaults are 100,000 items and 15 rounds; the 1,000-item phase always runs first as the
    // baseline.
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    // This evaluates to 350 ms; a worst latency of 700 ms would print a time-ratio of 2.00.
    const double bound = 0.25 * 1000 + 100; // the query's batching interval plus 100 ms

    const Phase small = runPhase(1000, rounds);
    const Phase large = runPhase(items, rounds);
    std::printf("setup: %d items gathered in %.1f s (1000 items: %.1f s)\n", items, large.setupSeconds,
                small.setupSeconds);
    std::printf("server-change latencies (ms):");
    for (double v : large.serverLatencyMs)
        std::printf(" %.0f", v);
    std::printf("\nlocal-change latencies (ms):");
    for (double v : large.localLatencyMs)
        std::printf(" %.0f", v);
    std::printf("\nengine handling per change (us), %d items:", items);
    for (double v : large.handlingUs)
        std::printf(" %.0f", v);
    std::printf("\nengine handling per change (us), 1000 items:");
    for (double v : small.handlingUs)
        std::printf(" %.0f", v);
    std::printf("\nchange detection: inotify on every folder of the container for local changes, the server's "
                "change journal (read from a cursor when inotify reports it written) for server changes, and the "
                "platform's own writers notifying the engine directly\n");

    // A change that never arrived counts as the longest wait (5 s).
    auto worst = [rounds](const std::vector<double> &v) {
        // One missing sample makes the result 5,000 ms even if every recorded latency was short.
        return int(v.size()) < rounds ? 5000.0 : *std::max_element(v.begin(), v.end());
    };
    const double server = worst(large.serverLatencyMs);
    const double local = worst(large.localLatencyMs);
    std::printf("bench server change to notification, worst of %d, %d items: brevane %.0f ms, bound (batching 250 ms + "
                "100 ms) %.0f ms, time-ratio %.2f\n",
                int(large.serverLatencyMs.size()), items, server, bound, server / bound);
    std::printf("bench local change to notification, worst of %d, %d items: brevane %.0f ms, bound (batching 250 ms + "
                "100 ms) %.0f ms, time-ratio %.2f\n",
                int(large.localLatencyMs.size()), items, local, bound, local / bound);
    // The printed ratio is the large container's median over the 1,000-item median. The b > 0
    // check catches median's -1 for no samples and prints 0 instead.
    const double a = median(large.handlingUs), b = median(small.handlingUs);
    std::printf("bench engine handling of one change, median: brevane %.0f us with %d items, brevane %.0f us with 1000 "
                "items, time-ratio %.2f\n",
                a, items, b, b > 0 ? a / b : 0.0);
    return 0;
}
