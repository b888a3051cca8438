// Measures deleting FILES selected local files from the browser (the
// question answered, the removals, until the listing shows them gone) against `rm -r`
// of a folder of as many files of the same sizes, and the longest time the
// main thread went without a turn of its loop while the browser deleted.
//
// usage: delete_bench FILES [ROUNDS]
// Prints "brevane ms", "rm ms" and "longest gap ms" (medians over rounds).
#include "BenchHome.h"
#include "app/BVDelegate.h"
#include "app/BrevaneIdentity.h"
#include "browser/BVLocalTableViewController.h"
#include "browser/LocalFolderLoader.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "vocabulary/Notifications.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace platform;

namespace {

bool pumpUntil(const std::function<bool()> &cond, int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer tick; // wakes the loop to look at the condition and the deadline
    tick.start(2);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        // Sleeps until something happens, as a window's loop does.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void makeFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    const QByteArray content(512, 'x');
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/file %2.txt").arg(folder).arg(i, 6, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    const int files = argc > 1 ? std::max(10, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const bench::BenchHome dir(QStringLiteral("delete-bench"));
    Application::shared().setAnimationsEnabled(false);
    BVLocalTableViewController::registerScreens();
    BVDelegate *coordinator = BVDelegate::sharedBrevane();
    const QString documents = coordinator->applicationDocumentsDirectory();

    std::vector<double> oursMs, rmMs, gapMs;
    for (int r = 0; r < rounds; ++r) {
        // rm -r over a folder of the same files.
        const QString other = dir.path() + QStringLiteral("/other");
        makeFiles(other, files);
        QElapsedTimer rmClock;
        rmClock.start();
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-r"), other});
        rmMs.push_back(rmClock.nsecsElapsed() / 1e6);

        makeFiles(documents, files);
        LocalFolderLoader::setInitializing(false);
        auto *browser = new BVLocalTableViewController;
        auto nav = std::make_unique<NavigationController>(browser);
        auto window = std::make_unique<Window>();
        window->resize(420, 800);
        window->setRootViewController(nav.get());
        window->makeKeyAndVisible();
        if (!pumpUntil([&] { return browser->listing().count() == files; }, 120000)) {
            std::fprintf(stderr, "listed %lld of %d\n", qint64(browser->listing().count()), files);
            return 1;
        }
        browser->pushedNewBtn();
        browser->selectAllRows();
        QList<QUrl> urls;
        for (const FileInfoPtr &entry : browser->selectedEntries())
            urls << entry->URL;

        bool finished = false;
        double finishedAt = 0;
        QElapsedTimer clock;
        NotificationCenter::defaultCenter().addObserver(&finished, Notify::BatchActionFinished, {},
                                                        [&](const Notification &) {
                                                            finished = true;
                                                            finishedAt = clock.nsecsElapsed() / 1e6;
                                                        });
        // The main loop's heartbeat: the longest time between two turns.
        // It also notes when the listing first shows every file gone (the
        // overlay's fade-out that follows is not counted).
        QElapsedTimer beat;
        qint64 lastBeat = 0, longest = 0;
        double emptiedAt = -1;
        QTimer heartbeat;
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = beat.nsecsElapsed();
            longest = std::max(longest, now - lastBeat);
            lastBeat = now;
            if (emptiedAt < 0 && browser->listing().count() == 0)
                emptiedAt = clock.nsecsElapsed() / 1e6;
        });

        clock.start();
        browser->deleteDocuments(urls);
        const double askedAt = clock.nsecsElapsed() / 1e6;
        auto *question = qobject_cast<AlertController *>(Application::shared().topMostViewController());
        if (!question || !question->pressAction(QStringLiteral("Delete"))) {
            std::fprintf(stderr, "no question\n");
            return 1;
        }
        const double answeredAt = clock.nsecsElapsed() / 1e6;
        beat.start();
        heartbeat.start();
        pumpUntil([&] { return finished && emptiedAt >= 0; }, 600000);
        oursMs.push_back(emptiedAt);
        if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
            std::fprintf(stderr, "asked %.1f answered %.1f removed %.1f listed %.1f overlay gone %.1f\n", askedAt,
                         answeredAt, finishedAt, oursMs.back(), clock.nsecsElapsed() / 1e6);
        heartbeat.stop();
        gapMs.push_back(longest / 1e6);
        NotificationCenter::defaultCenter().removeObserver(&finished);
        window->setRootViewController(nullptr);
        pumpUntil([] { return !LocalFolderLoader::reloadInProgress(); }, 10000);
    }
    std::printf("brevane ms: %.2f\n", median(oursMs));
    std::printf("rm ms: %.2f\n", median(rmMs));
    std::printf("longest gap ms: %.2f\n", median(gapMs));
    return 0;
}
