// What a writer killed midway leaves (a partial upload, an extraction's work
// folder, an archive being made in tmp/) is removed by the next sweep at once,
// however young; the same item is left alone while its writer lives. Each
// writer runs in a child process that is stopped in the middle of its work
// and then killed with SIGKILL, so no clean-up code of its own can run.
#include "ZipTestSupport.h"

#include "components/httpserver/LeftoverUploads.h"
#include "components/zip/ZipArchive.h"
#include "components/zip/ZipLeftovers.h"
#include "platform/foundation/WriterLock.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brevane::zip;

namespace {

// Runs `work` in a child process; `work` calls `midway()` once it has
// written part of its output, and the child then waits there to be killed.
class Writer {
public:
    explicit Writer(const std::function<void(const std::function<void()> &midway)> &work)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const int out = fds[1];
            work([out] {
                const char ready = 'r';
                (void)::write(out, &ready, 1);
                for (;;)
                    ::pause();
            });
            ::_exit(1); // the work ended without reaching the middle
        }
        ::close(fds[1]);
        m_ready = fds[0];
    }
    ~Writer()
    {
        kill();
        if (m_ready >= 0)
            ::close(m_ready);
    }
    // Whether the child has reached the middle of its work (within 30 s).
    bool midway()
    {
        pollfd p{m_ready, POLLIN, 0};
        char c = 0;
        return m_pid > 0 && ::poll(&p, 1, 30000) == 1 && ::read(m_ready, &c, 1) == 1 && c == 'r';
    }
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_ready = -1;
};

class KilledWriter : public TestHome {};

} // namespace

TEST_F(KilledWriter, LeftoversGoAtTheNextSweepAndLiveWritersStay)
{
    // Enough data that the engine reports progress before it ends.
    const QString source = makeFolder(QStringLiteral("source"));
    for (int i = 0; i < 4; ++i)
        makeFile(QStringLiteral("source/part%1.txt").arg(i), sampleText(2 << 20, i));
    const QString archive = home() + QStringLiteral("/source.zip");
    ASSERT_FALSE(ZipArchive::createFromFolderContents(source, archive));
    const QString tmp = home() + QStringLiteral("/tmp");
    QDir().mkpath(tmp);
    const QString uploads = makeFolder(QStringLiteral("share"));
    int extractions = 0;

    struct Case {
        const char *name;
        std::function<void(const std::function<void()> &)> write; // in the child
        std::function<QStringList()> leftovers;                    // what the writer has made
        std::function<void()> sweep;                               // as at start or at the next extraction
    };
    const auto namesIn = [](const QString &folder, const QString &filter) {
        return QDir(folder).entryList({filter}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const auto stopMidway = [](const std::function<void()> &midway) {
        ZipOptions options;
        options.threads = 1;
        options.progress = [midway](const ZipProgress &p) {
            if (p.bytesDone > 0 && p.bytesDone < p.bytesTotal)
                midway();
        };
        return options;
    };
    const Case cases[] = {
        {"upload",
         [&](const std::function<void()> &midway) {
             const int fd = platform::WriterLock::createFile(
                 QFile::encodeName(uploads + QStringLiteral("/.upload-0123456789abcdef.part")));
             if (fd >= 0 && ::write(fd, "partial", 7) == 7)
                 midway();
         },
         [&] { return namesIn(uploads, QStringLiteral(".upload-*")); },
         [&] {
             std::atomic<bool> cancel{false};
             http::LeftoverUploads::remove(QFile::encodeName(uploads), {}, cancel);
         }},
        {"extraction",
         [&](const std::function<void()> &midway) {
             ZipOptions options = stopMidway(midway);
             ZipArchive::extract(archive, docPath(QStringLiteral("Unpacked")), options);
         },
         [&] { return namesIn(documents(), QStringLiteral(".Unpacked.unzip-*")); },
         [&] { ZipLeftovers::sweep(documents()); }},
        {"the next extraction beside it",
         [&](const std::function<void()> &midway) {
             ZipOptions options = stopMidway(midway);
             ZipArchive::extract(archive, docPath(QStringLiteral("Again")), options);
         },
         [&] { return namesIn(documents(), QStringLiteral(".Again.unzip-*")); },
         [&] {
             const QString next = docPath(QStringLiteral("Other %1").arg(++extractions));
             ASSERT_FALSE(ZipArchive::extract(archive, next));
             EXPECT_TRUE(QFileInfo(next + QStringLiteral("/part3.txt")).isFile());
         }},
        {"archive being made in tmp/",
         [&](const std::function<void()> &midway) {
             ZipOptions options = stopMidway(midway);
             options.workDirectory = tmp;
             ZipArchive::createFromFolderContents(source, docPath(QStringLiteral("made.zip")), options);
         },
         [&] { return namesIn(tmp, QStringLiteral("*")); },
         [&] { platform::WriterLock::removeAbandonedIn(tmp); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Writer writer(c.write);
        ASSERT_TRUE(writer.midway());
        const QStringList made = c.leftovers();
        ASSERT_EQ(made.size(), 1) << made.join(QLatin1Char(' ')).toStdString();
        // Alive: left alone.
        c.sweep();
        EXPECT_EQ(c.leftovers(), made);
        // Killed: gone at the first sweep, young as it is.
        writer.kill();
        EXPECT_EQ(c.leftovers(), made);
        c.sweep();
        EXPECT_TRUE(c.leftovers().isEmpty()) << c.leftovers().join(QLatin1Char(' ')).toStdString();
    }
}
