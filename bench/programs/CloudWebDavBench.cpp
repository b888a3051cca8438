// The cloud drive on a WebDAV share (Apache, started by bench/cloud-webdav):
//   sync   URL ITEMS        the time from an empty home to every file of the
//                           share on this device (placeholders, then all
//                           downloaded), printed in seconds;
//   change URL ITEMS ROUNDS POLL_MS
//                           how long a file changed on the share takes to
//                           reach the iCloud store's notifications, and how
//                           long one walk of the share takes.
#include "BenchSupport.h"
#include "app/BrevaneIdentity.h"
#include "icloud/RBiCloud.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/DavClient.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ubiquity/SyncEngine.h"
#include "platform/ubiquity/WebDavCloudServer.h"
#include "vocabulary/Notifications.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace platform;

using bench::pumpUntil;
using bench::threadCpuMs;

namespace {

// Registers the share for the current AppHome root, so AppHome::setRoot has to come first, as it
// does in sync and change.
void useShare(const QUrl &url, int pollMs)
{
    CloudDrive::RemoteServer remote;
    remote.url = url;
    remote.pollIntervalMs = pollMs;
    CloudDrive::setRemoteServer(AppHome::root(), remote);
}

// Returns the process exit code. It prints the seconds until every file is Current on stdout, and
// the placeholder time on stderr.
int sync(const QUrl &url, int items)
{
    // The temporary folder and everything the drive put under it are removed when this function
    // returns.
    QTemporaryDir dir;
    AppHome::setRoot(dir.path() + QStringLiteral("/home"));
    UserDefaults::resetStandard();
    useShare(url, 1000);
    QElapsedTimer clock;
    // The clock starts before the shared drive is created, so the time includes the drive's own
    // start.
    clock.start();
    CloudDrive &drive = CloudDrive::shared();
    drive.setDefaultContainer(RBiCloud::DefaultContainerIdentifier, RBiCloud::DefaultContainerName);
    SyncEngine &engine = *drive.engine();
    // Counts only non-directory items, so the folders on the share don't count toward `items`.
    auto files = [&] {
        int n = 0;
        for (const SyncItem &it : engine.items())
            n += it.isDirectory ? 0 : 1;
        return n;
    };
    // Two minutes for the placeholders to arrive, then ten minutes for every download to reach
    // Current.
    if (!pumpUntil([&] { return files() >= items; }, 120000)) {
        std::fprintf(stderr, "only %d of %d placeholders arrived\n", files(), items);
        return 1;
    }
    const double listed = clock.elapsed() / 1000.0;
    // Downloads are requested only once every placeholder is listed, so `listed` and `total`
    // measure separate stages.
    for (const SyncItem &it : engine.items())
        if (!it.isDirectory)
            engine.requestDownload(it.path);
    const bool done = pumpUntil(
        [&] {
            for (const SyncItem &it : engine.items())
                if (!it.isDirectory && it.status() != DownloadStatus::Current)
                    return false;
            return true;
        },
        600000);
    const double total = clock.elapsed() / 1000.0;
    if (!done) {
        std::fprintf(stderr, "the downloads did not finish\n");
        return 1;
    }
    std::fprintf(stderr, "placeholders after %.2f s\n", listed);
    std::printf("%.3f\n", total);
    CloudDrive::shutdownShared();
    return 0;
}

int change(const QUrl &url, int items, int rounds, int pollMs)
{
    QTemporaryDir dir;
    AppHome::setRoot(dir.path() + QStringLiteral("/home"));
    UserDefaults::resetStandard();
    useShare(url, pollMs);
    {
        // One walk of the share, timed on its own.
        WebDavCloudServer::Options o;
        o.url = url;
        WebDavCloudServer probe(o);
        QElapsedTimer walk;
        walk.start();
        probe.refresh();
        std::printf("walk of the share: %lld ms for %lld items\n", walk.elapsed(), qlonglong(probe.items().size()));
    }
    RBiCloud *cloud = RBiCloud::sharedCloud();
    cloud->setupiCloudDocumentSyncWithUbiquityContainer();
    CloudDrive &drive = CloudDrive::shared();
    // Waits up to five minutes for at least `items` results; otherwise prints how many arrived and
    // exits with 1.
    if (!pumpUntil([&] { return cloud->currentResults().size() >= items; }, 300000)) {
        std::fprintf(stderr, "only %lld results of %d\n", qlonglong(cloud->currentResults().size()), items);
        return 1;
    }
    pumpUntil([&] { return drive.engine()->isIdle(); }, 60000);

    const QString folder = CloudDrive::folderForIdentifier(RBiCloud::DefaultContainerIdentifier);
    // Writes straight to the share over WebDAV, so the drive only learns of a change through its
    // polling.
    DavClient other(url, {}, {});
    QString waitingFor;
    qint64 wantedSize = -1;
    QElapsedTimer clock;
    double latency = -1;
    int observer = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, Notify::FilesUbiqueUpdated, {}, [&](const Notification &n) {
        for (const MetadataItemPtr &i : n.object.value<MetadataItemList>())
            if (latency < 0 && i->path() == waitingFor &&
                i->valueForAttribute(QStringLiteral("NSMetadataItemFSSizeKey")).toLongLong() == wantedSize)
                latency = clock.nsecsElapsed() / 1e6;
    });
    std::vector<double> latencies;
    for (int r = 0; r < rounds; ++r) {
        // Expects the share to hold files laid out as f(index/1000)/item-index.txt. The stride
        // 7919 spreads the rounds over them.
        const int index = (r * 7919) % items;
        const QString rel = QStringLiteral("%1/Documents/f%2/item-%3.txt").arg(folder).arg(index / 1000).arg(index);
        waitingFor = drive.absolutePath(rel);
        // The content grows by one byte each round, with 17 bytes of text plus the round number
        // plus r+1 exclamation marks. Round 0 gives 19 bytes and round 1 gives 20, so a size match
        // identifies this round's change.
        const QByteArray content = QByteArray("changed in round ") + QByteArray::number(r) + QByteArray(r + 1, '!');
        wantedSize = content.size();
        latency = -1;
        clock.start();
        other.request("PUT", rel, {}, content);
        // The timeout is the poll interval plus 30 s. A miss records 1e9, so the maximum printed
        // last shows it.
        if (pumpUntil([&] { return latency >= 0; }, pollMs + 30000))
            latencies.push_back(latency);
        else
            latencies.push_back(1e9);
    }
    NotificationCenter::defaultCenter().removeObserver(&observer);
    std::printf("change latencies (ms):");
    for (double v : latencies)
        std::printf(" %.0f", v);
    // The maximum goes on a line of its own as the final result.
    std::printf("\n%.0f\n", *std::max_element(latencies.begin(), latencies.end()));
    cloud->query()->stopQuery();
    cloud->removeObserving();
    CloudDrive::shutdownShared();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    const QStringList args = app.arguments();
    // Dispatches on the first argument; any other argument count or mode prints the usage and
    // returns 2.
    if (args.size() >= 4 && args[1] == QLatin1String("sync"))
        return sync(QUrl(args[2]), args[3].toInt());
    if (args.size() >= 6 && args[1] == QLatin1String("change"))
        return change(QUrl(args[2]), args[3].toInt(), args[4].toInt(), args[5].toInt());
    std::fprintf(stderr, "usage: cloud_webdav_bench sync URL ITEMS | change URL ITEMS ROUNDS POLL_MS\n");
    return 2;
}
