// The cloud drive against a WebDAV server that misbehaves on purpose
// (hostile_dav_server.py on 127.0.0.1): bodies that never end, a listing of
// hundreds of thousands of entries, GETs longer or shorter than listed or
// ignoring Range, ETags with "/" or a thousand bytes long or new at every
// listing, impossible sizes, one byte a second, hrefs of other hosts and
// schemes, redirects and 401 loops. Every case ends by itself with its memory
// bounded, installs nothing it should not, backs off, and says why.
#include "CloudTestHome.h"
#include "HostileDavServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ubiquity/UbiquityKeys.h"
#include "platform/ubiquity/WebDavCloudServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// The bound below is 120 × 1024 KiB, that is 120 MiB, compared both with the child's ru_maxrss and
// with the growth of this process's VmHWM, both counted in KiB.
constexpr qint64 kMiB = 1024;            // in the KiB the kernel counts in
constexpr qint64 kMemoryBound = 120 * kMiB; // far below what a kept listing or body of these cases takes

// This process's peak resident memory since resetPeakMemory(), in KiB.
void resetPeakMemory()
{
    // Writing 5 to clear_refs makes Linux reset the peak resident size (VmHWM) to the current
    // size; if the file cannot be opened, the peak stays that of the whole process, and the one
    // caller still reads a before and after value.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

qint64 peakMemoryKb()
{
    // Reads VmHWM, the peak resident size in KiB; if the file cannot be read or the line is
    // absent, the capture is empty and toLongLong gives 0.
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+)")).match(QString::fromLatin1(f.readAll()));
    return m.captured(1).toLongLong();
}

// Outcome of one runTool call; exitCode stays -1 when the child ended by a signal, and peakKb
// comes from the kernel's rusage of that child.
struct ToolRun {
    bool ended = false; // by itself, before the limit
    int exitCode = -1;
    QString out, err;
    qint64 peakKb = 0;
};

// brevane-cloud as a child process; its peak memory comes from the kernel
// (wait4). A run still going after `limitMs` is killed and has not ended.
ToolRun runTool(const QString &scratch, const QStringList &args, int limitMs)
{
    // argv only points into the buffers argv8 owns, so argv8 must outlive argv; the list ends with
    // the null pointer execv requires.
    QList<QByteArray> argv8{QByteArrayLiteral(CLOUD_TOOL)};
    for (const QString &a : args)
        argv8 << a.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Output goes to files in the scratch folder, not pipes, so a child writing a lot never blocks
    // on a full pipe while the parent only polls.
    const QByteArray outPath = QFile::encodeName(scratch + "/tool.out"), errPath = QFile::encodeName(scratch + "/tool.err");
    const pid_t pid = ::fork();
    // In the child, stdin reads /dev/null so nothing waits for input; _exit(127) is reached only
    // if execv fails, and it skips exit handlers and buffered output duplicated by fork.
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY), out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                  err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ToolRun run;
    QElapsedTimer clock;
    clock.start();
    rusage usage{};
    int status = 0;
    // Polls without blocking so a run that never ends can be killed at limitMs; wait4 also fills
    // usage with the child's peak resident size.
    for (;;) {
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
            run.ended = true;
            break;
        }
        // Past the limit the child is killed and reaped with a blocking wait4, so no zombie is
        // left and usage is still filled; ended stays false.
        if (clock.elapsed() > limitMs) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        QThread::msleep(10); // polling the child's end, not waiting for work of ours
    }
    // A child ended by a signal, the SIGKILL above included, has no exit status and gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // On Linux ru_maxrss is in KiB, the unit of kMemoryBound.
    run.peakKb = usage.ru_maxrss;
    // Read only after the child ended, so the files hold everything it wrote.
    QFile out(QFile::decodeName(outPath)), err(QFile::decodeName(errPath));
    if (out.open(QIODevice::ReadOnly))
        run.out = QString::fromUtf8(out.readAll());
    if (err.open(QIODevice::ReadOnly))
        run.err = QString::fromUtf8(err.readAll());
    return run;
}

// The server path of the test container's Documents folder, as item paths and request counts name
// it.
const QString kDocs = QStringLiteral("iCloud~org~example~Notes/Documents");

// The warnings written to the log (by any thread) while it is alive.
class WarningLog {
public:
    // Clears what an earlier log kept and installs keep as the message handler, saving the handler
    // it replaces; the destructor puts that one back, so a log covers exactly its own scope.
    WarningLog()
    {
        {
            std::lock_guard lock(s_mutex);
            s_lines.clear();
        }
        s_previous = qInstallMessageHandler(&WarningLog::keep);
    }
    ~WarningLog() { qInstallMessageHandler(s_previous); }
    // Counts kept lines that contain part as a case-sensitive substring, whatever thread logged
    // them.
    static qsizetype count(const QString &part)
    {
        std::lock_guard lock(s_mutex);
        return s_lines.filter(part).size();
    }
    static QString all()
    {
        std::lock_guard lock(s_mutex);
        return s_lines.join('\n');
    }

private:
    // Only warnings are kept; other messages are neither kept nor passed on to the previous
    // handler. The lock is needed because any thread may log.
    static void keep(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type != QtWarningMsg)
            return;
        std::lock_guard lock(s_mutex);
        s_lines << text;
    }
    // Static because qInstallMessageHandler takes a plain function pointer, which carries no
    // instance; every WarningLog shares these.
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// A home whose drive uses the hostile share (nothing started yet).
class HostileServerTest : public TestHome {
protected:
    // Starting the hostile server can fail on hosts that cannot run it; the test is then skipped
    // rather than failed.
    void SetUp() override
    {
        TestHome::SetUp();
        if (const QString problem = m_server.start(); !problem.isEmpty())
            GTEST_SKIP() << "the test server cannot run here: " << problem.toStdString();
    }
    // Points this home's drive at the hostile server; setRemoteServer returns an error, so false
    // means the setting was accepted.
    void useShare(int stallSeconds, int pollMs = 200)
    {
        CloudDrive::RemoteServer remote;
        remote.url = m_server.url();
        remote.pollIntervalMs = pollMs;
        remote.stallSeconds = stallSeconds;
        ASSERT_FALSE(CloudDrive::setRemoteServer(home(), remote));
    }
    // Options for a WebDavCloudServer built directly: no polling delay, a stall limit of 1 second
    // and a cap of 20000 items, the figure the endless-entries case expects in its error.
    WebDavCloudServer::Options options() const
    {
        WebDavCloudServer::Options o;
        o.url = m_server.url();
        o.pollIntervalMs = 0;
        o.limits.stallSeconds = 1;
        o.maxItems = 20000;
        return o;
    }
    HostileDavServer m_server;
};

// --- the control tool ---

struct ToolCase {
    // An empty errorHas or outputHas is contained in any text and so checks nothing; an empty
    // outputHasNot skips its check.
    const char *name;
    const char *serverCase;
    QStringList args;
    int exitCode;
    const char *errorHas; // in stderr
    const char *outputHas;
    const char *outputHasNot;
};

class HostileToolTest : public HostileServerTest, public ::testing::WithParamInterface<ToolCase> {};

// Runs the tool on one server case with a 30 s limit; an error exit must begin with the tool's
// prefix so a reason is given, and the child's peak memory must stay under kMemoryBound.
TEST_P(HostileToolTest, EndsByItselfWithTheReasonInBoundedMemory)
{
    const ToolCase &c = GetParam();
    // A one-second stall limit lets the slow case end well inside the 30 s limit.
    useShare(1);
    ASSERT_TRUE(m_server.setCase(c.serverCase));
    const ToolRun run = runTool(home(), QStringList{"--home", home()} + c.args, 30000);
    ASSERT_TRUE(run.ended) << "still running after 30 s";
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(c.errorHas), Qt::CaseInsensitive)) << run.err.toStdString();
    if (c.exitCode != 0) {
        EXPECT_TRUE(run.err.startsWith("brevane-cloud: ")) << "a reason, not silence: " << run.err.toStdString();
    }
    EXPECT_TRUE(run.out.contains(QLatin1String(c.outputHas))) << run.out.left(2000).toStdString();
    // Checked only when set, since an empty string is in any output.
    if (*c.outputHasNot) {
        EXPECT_FALSE(run.out.contains(QLatin1String(c.outputHasNot))) << run.out.toStdString();
    }
    EXPECT_LT(run.peakKb, kMemoryBound) << "peak memory of the tool in KiB";
}

// Each case's name field becomes the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileToolTest,
    ::testing::Values(
        ToolCase{"UnlistableShare", "unlistable", {"list"}, 1, "answered 500", "", ""},
        ToolCase{"ListingWithAnEndlessHref", "endless-propfind-text", {"list"}, 1, "longer than", "", ""},
        ToolCase{"ListingOfEndlessWhitespace", "endless-propfind-ws", {"list"}, 1, "longer than", "", ""},
        ToolCase{"EndlessContainersFile", "endless-get", {"containers"}, 0, "", "iCloud.org.example.Notes\t", ""},
        ToolCase{"ListingOf300000Entries", "huge-listing:300000", {"list"}, 0, "", "Documents/f0299999.txt\t10\t", ""},
        ToolCase{"OneByteASecond", "slow", {"list"}, 1, "slow", "", ""},
        ToolCase{"HrefsOfOtherHostsAndSchemes", "foreign-hrefs", {"list"}, 0, "", "Documents/good.txt\t3\t", "evil"},
        ToolCase{"Redirect", "redirect", {"list"}, 1, "redirection", "", ""},
        ToolCase{"AskingForAPasswordForEver", "auth-loop", {"list"}, 1, "refused the user name or password", "", ""},
        ToolCase{"FolderAnswering404", "collection-404", {"list"}, 0, "", "Documents/b.txt\t3\t", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Downloading and evicting one file of a 300,000-entry folder must leave the server's counter for
// that PROPFIND on the Documents folder at zero.
TEST_F(HostileServerTest, ToolCommandsOnOneItemAskForThatItemOnly)
{
    useShare(1);
    ASSERT_TRUE(m_server.setCase("huge-listing:300000"));
    for (const QStringList &args : {QStringList{"download", "f0000007.txt"}, QStringList{"evict", "f0000007.txt"}}) {
        const ToolRun run = runTool(home(), QStringList{"--home", home()} + args, 30000);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    EXPECT_EQ(m_server.counts().value("PROPFIND 1 " + kDocs), 0) << "the folder of 300,000 entries was never listed";
}

// --- downloads by the sync engine ---

enum class LaterTry {
    Fetches,   // asks the server again once the delay passed
    NoRequest, // refused on this device before any request
    Either     // asks, or finds the version gone before asking
};

// completes means the download ends with the listed content; reason is searched in the item's
// downloadError; later says what is expected once the engine's clock moves.
struct DownloadCase {
    const char *name;
    const char *serverCase;
    bool completes;
    const char *reason; // in the item's error
    LaterTry later;
};

class HostileDownloadTest : public CloudTestHome, public ::testing::WithParamInterface<DownloadCase> {
protected:
    // Starts the server in this test's case and points the home's drive at it, with 200 ms polling
    // and a 2 s stall limit.
    void prepareServer() override
    {
        if (const QString problem = m_server.start(); !problem.isEmpty())
            GTEST_SKIP() << "the test server cannot run here: " << problem.toStdString();
        ASSERT_TRUE(m_server.setCase(GetParam().serverCase));
        CloudDrive::RemoteServer remote;
        remote.url = m_server.url();
        remote.pollIntervalMs = 200;
        remote.stallSeconds = 2;
        ASSERT_FALSE(CloudDrive::setRemoteServer(home(), remote));
    }
    // Counts every GET the server answered, for any path.
    int gets() { return m_server.counts().value("GET"); }
    // Hidden files count too, so a dot-named partial download left in staging fails the check.
    bool stagingIsEmpty() const
    {
        return QDir(home() + "/Library/CloudDrive/staging").entryList(QDir::Files | QDir::Hidden).isEmpty();
    }
    HostileDavServer m_server;
    // Atomic because the clock lambda given to the retry policy reads it while the test thread
    // moves it forward.
    std::atomic<qint64> m_now{1'000'000}; // the engine's clock for its delays: it moves only when the test says
    // Alive for the whole test, so every warning from the engine is kept for the said-once check.
    WarningLog m_log;
};

TEST_P(HostileDownloadTest, InstallsOnlyWhatWasListedAndBacksOffWithTheReason)
{
    const DownloadCase &c = GetParam();
    // The policy's clock returns m_now, so when a retry falls due depends only on the test moving
    // m_now, not on wall time.
    engine().setRetryPolicy({1000, 60000, [this] { return m_now.load(); }});
    // The listing must first produce a record of a.txt before its download can be asked for.
    ASSERT_TRUE(waitUntil([&] { return record("a.txt").has_value(); }, 10000));
    ASSERT_FALSE(drive().startDownloadingUbiquitousItem(cloudPath("a.txt")));
    if (c.completes) {
        ASSERT_TRUE(waitUntil([&] { return status("a.txt") == DownloadStatus::Current; }, 10000))
            << record("a.txt")->downloadError.toStdString();
        // 30 bytes, ten digits and twenty letters: the size the long and short cases measure
        // against.
        EXPECT_EQ(readFile(cloudPath("a.txt")), "0123456789abcdefghijklmnopqrst");
        EXPECT_TRUE(record("a.txt")->downloadError.isEmpty());
        EXPECT_TRUE(stagingIsEmpty());
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return !record("a.txt")->downloadError.isEmpty(); }, 10000));
    const SyncItem failed = *record("a.txt");
    EXPECT_TRUE(failed.downloadError.contains(QLatin1String(c.reason))) << failed.downloadError.toStdString();
    const int tried = gets();
    // A condition never true makes waitUntil wait its full 1500 ms of real time; with m_now
    // standing still, the GET count must not grow.
    waitUntil([] { return false; }, 1500); // the engine's clock stands still: no try is due
    EXPECT_EQ(gets(), tried) << "asked again before the delay passed";
    EXPECT_FALSE(QFileInfo::exists(cloudPath("a.txt"))) << "nothing installed";
    EXPECT_TRUE(stagingIsEmpty()) << "no part left behind";
    EXPECT_EQ(record("a.txt")->status(), DownloadStatus::NotDownloaded);
    // The metadata query's downloading-error attribute must equal the record's error text.
    EXPECT_EQ(MetadataQuery::attributesFor(drive(), *record("a.txt")).value(ubiquity::UbiquitousItemDownloadingErrorKey),
              record("a.txt")->downloadError)
        << "the query shows the error";
    // The control tool's status line for a.txt must quote the same error.
    ASSERT_TRUE(waitUntil([&] { return ctl({"status", "a.txt"}).contains("download failed: " + failed.downloadError); }))
        << ctl({"status", "a.txt"}).toStdString();
    // These sizes are refused before any transfer, so not one GET reached the server.
    if (c.later == LaterTry::NoRequest) {
        EXPECT_EQ(gets(), 0) << "refused before asking the server";
    }
    // Either cases stop here, since whether a later try reaches the server is not fixed.
    if (c.later != LaterTry::Fetches)
        return;
    // Moves the engine's clock 120,000 ms ahead, twice the 60000 given to setRetryPolicy, so a
    // retry falls due.
    m_now += 120'000;
    EXPECT_TRUE(waitUntil([&] { return gets() > tried; }, 5000)) << "tried again once the delay passed";
    // Gives the second try time to fail, so a second warning would be counted below.
    waitUntil([&] { return false; }, 500); // that try fails as the first did
    // Two failures with one error text must produce one warning, not one per try.
    EXPECT_EQ(WarningLog::count("a.txt failed"), 1) << "said once, not at every try:\n" << WarningLog::all().toStdString();
}

// The ETag cases complete; long and short bodies are measured against the 30 listed bytes; both
// size cases are refused on the device before any request.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDownloadTest,
    ::testing::Values(
        DownloadCase{"EtagWithASlash", "etag-slash", true, "", LaterTry::Either},
        DownloadCase{"EtagOf1000Bytes", "etag-long", true, "", LaterTry::Either},
        DownloadCase{"LongerThanListedIgnoringRange", "long-get", false, "listed at 30 bytes", LaterTry::Fetches},
        DownloadCase{"LongerThanListedWithoutALength", "long-get-chunked", false, "more than the 30 bytes",
                     LaterTry::Fetches},
        DownloadCase{"ShorterThanListed", "short-get", false, "sent 10 bytes", LaterTry::Fetches},
        DownloadCase{"ListedButAnswering404", "listed-404", false, "no longer on the server", LaterTry::Fetches},
        DownloadCase{"NewEtagAtEveryListing", "etag-changing", false, "no longer on the server", LaterTry::Either},
        DownloadCase{"SizeOfTenToTheEighteen", "size-huge", false, "free on this device", LaterTry::NoRequest},
        DownloadCase{"NegativeSize", "size-negative", false, "not one", LaterTry::NoRequest}),
    [](const auto &info) { return std::string(info.param.name); });

// --- listings read by the drive's server object ---

struct ListingCase {
    const char *name;
    const char *serverCase;
    bool lists;
    const char *present; // an item the snapshot must have
    const char *reason;  // in the error of a listing refused
};

class HostileListingTest : public HostileServerTest, public ::testing::WithParamInterface<ListingCase> {};

// Builds a server object on each hostile listing; refresh and a separate visitItems walk must
// agree on success, foreign items must be dropped and memory growth must stay under kMemoryBound.
TEST_P(HostileListingTest, KeepsWhatIsOfTheShareAndRefusesTheRest)
{
    const ListingCase &c = GetParam();
    ASSERT_TRUE(m_server.setCase(c.serverCase));
    WebDavCloudServer::Options o = options();
    o.user = "someone"; // offered once to a server that keeps asking
    o.password = "not it";
    // Resetting VmHWM first makes the growth below what this test's listings add, not what earlier
    // tests reached.
    resetPeakMemory();
    const qint64 before = peakMemoryKb();
    WebDavCloudServer server(o);
    // refresh reports whether the listing was accepted.
    EXPECT_EQ(server.refresh(), c.lists);
    if (*c.present) {
        EXPECT_TRUE(server.item(kDocs + "/" + c.present).has_value());
    }
    // Hrefs to other hosts or schemes must leave nothing named evil among the items.
    for (const ServerItem &it : server.items())
        EXPECT_FALSE(it.path.contains("evil")) << it.path.toStdString();
    // A second server with the same options walks the listing through visitItems; its error must
    // exist exactly when refresh failed, and name the reason.
    const Error e = WebDavCloudServer(o).visitItems({}, [](const ServerItem &) { return true; });
    EXPECT_EQ(bool(e), !c.lists) << e.description.toStdString();
    // Cases that list give an empty reason, which any description contains.
    EXPECT_TRUE(e.description.contains(QLatin1String(c.reason))) << e.description.toStdString();
    EXPECT_LT(peakMemoryKb() - before, kMemoryBound) << "peak memory growth in KiB";
    const QMap<QString, int> counts = m_server.counts();
    // In every case at most two REPORTs reach the server, so one that keeps asking for a password
    // is not followed round its loop.
    EXPECT_LE(counts.value("REPORT"), 2) << "one request, one password offered";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileListingTest,
    ::testing::Values(ListingCase{"EndlessStreamOfEntries", "endless-propfind-entries", false, "", "more than 20000 items"},
                      ListingCase{"HrefsOfOtherHostsAndSchemes", "foreign-hrefs", true, "good.txt", ""},
                      ListingCase{"FolderAnswering404", "collection-404", true, "b.txt", ""},
                      ListingCase{"Redirect", "redirect", false, "", "redirection"},
                      ListingCase{"AskingForAPasswordForEver", "auth-loop", false, "", "refused the user name"},
                      ListingCase{"OneByteASecond", "slow", false, "", "slow"}),
    [](const auto &info) { return std::string(info.param.name); });

// A failing listing must delay its retries, keep retrying after the delays, warn once, and list
// again when the share recovers.
TEST_F(HostileServerTest, AListingThatFailsIsTriedLessOftenAndReportedOnce)
{
    ASSERT_TRUE(m_server.setCase("unlistable"));
    WebDavCloudServer::Options o = options();
    // 50 ms polling keeps the retry delays short enough to observe inside waitUntil.
    o.pollIntervalMs = 50;
    WebDavCloudServer server(o);
    // Held in an optional so it can end before the share recovers, restoring the previous message
    // handler.
    std::optional<WarningLog> log(std::in_place);
    QList<ServerChange> changes;
    qint64 cursor = 0;
    for (int i = 0; i < 200; ++i) // the engine asks at every turn of its loop
        cursor = server.changesSince(cursor, &changes);
    // Two hundred back-to-back calls may cause at most two PROPFINDs, because a failed listing
    // delays the next.
    const int early = m_server.counts().value("PROPFIND");
    EXPECT_LE(early, 2) << "200 questions in a row do not walk 200 times";
    // Keeps calling changesSince until two more PROPFINDs arrive, showing the delays end rather
    // than stopping retries for good.
    EXPECT_TRUE(waitUntil([&] {
        server.changesSince(cursor, &changes);
        return m_server.counts().value("PROPFIND") >= early + 2;
    })) << "tried again after the delays";
    // Several failed listings with the same 500 answer give one warning.
    EXPECT_EQ(WarningLog::count("answered 500"), 1) << WarningLog::all().toStdString();
    log.reset();

    // Once the server answers normally, the delayed retries must still reach it and list a.txt
    // within 10 s.
    ASSERT_TRUE(m_server.setCase("normal"));
    EXPECT_TRUE(waitUntil([&] {
        server.changesSince(cursor, &changes);
        return server.item(kDocs + "/a.txt").has_value();
    }, 10000)) << "the share that works again is listed";
}

// Shutting down the shared drive must return while a request to a server sending one byte a second
// is still in flight.
TEST_F(HostileServerTest, StoppingTheEngineCancelsARequestInFlight)
{
    useShare(3600); // a request alone would wait an hour for the server
    ASSERT_TRUE(m_server.setCase("slow"));
    // Creating the shared drive starts its engine, which begins listing the slow share.
    CloudDrive::shared();
    // Waits until a request is in flight, so shutdown has one to cancel.
    ASSERT_TRUE(waitUntil([&] { return m_server.counts().value("REPORT") + m_server.counts().value("PROPFIND") > 0; }));
    // Shutdown runs on another thread so the test can give up after 30 s instead of hanging with
    // it.
    auto stopped = std::async(std::launch::async, [] { CloudDrive::shutdownShared(); });
    // wait_for with a zero wait only polls whether shutdown has returned.
    EXPECT_TRUE(waitUntil([&] { return stopped.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000))
        << "the engine stops without waiting on the server";
    // Joins the shutdown thread before the test's server is torn down.
    stopped.wait();
}
