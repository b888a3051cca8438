// Copying a file's content the way large hand-overs are copied: holes stay
// holes, the bytes arrive unchanged, and a cancel or failure leaves nothing.
#include "TestHome.h"

#include "platform/foundation/FileCopier.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileCopier;

namespace {

// A file of `size` bytes with `data` written at each of `offsets`; the rest
// is holes where the file system keeps them.
QString makeSparse(const QString &path, qint64 size, const QList<qint64> &offsets, const QByteArray &data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    for (const qint64 at : offsets)
        EXPECT_EQ(::pwrite(fd, data.constData(), size_t(data.size()), at), data.size());
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
}

QByteArray readAt(const QString &path, qint64 at, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(at))
        return {};
    return file.read(length);
}

} // namespace

class FileCopierTest : public TestHome {};

TEST_F(FileCopierTest, ContentArrivesWhileHolesStayHoles)
{
    constexpr qint64 kGiB = qint64(1) << 30;
    const QByteArray mark("data in the middle of nowhere");
    struct Case {
        const char *name;
        qint64 size;
        QList<qint64> offsets;
    };
    const Case cases[] = {
        {"empty", 0, {}},
        {"only a hole", 2 * kGiB, {}},
        {"data, then a long hole", 2 * kGiB, {0}},
        {"holes around data", 2 * kGiB, {kGiB, kGiB + (qint64(64) << 20)}},
        {"dense and small", 4096, {0, 2048}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = makeSparse(home() + "/source", c.size, c.offsets, mark);
        const QString to = home() + "/copy";
        QFile::remove(to);
        QList<qint64> reported;
        ASSERT_FALSE(FileCopier::copy(from, to, [&](qint64 done, qint64) { reported << done; }));
        EXPECT_EQ(QFileInfo(to).size(), c.size);
        for (const qint64 at : c.offsets)
            EXPECT_EQ(readAt(to, at, mark.size()), mark);
        if (c.size > kGiB) {
            // Gigabytes of holes take (nearly) no room in the copy.
            EXPECT_LT(FileCopier::allocatedBytes(QFile::encodeName(to)), qint64(16) << 20);
            EXPECT_EQ(readAt(to, c.size - 10, 10), QByteArray(10, '\0'));
        }
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    }
}

TEST_F(FileCopierTest, ACancelOrAFailureLeavesNoTarget)
{
    // Dense, so the copy takes several steps.
    const QString from = makeSparse(home() + "/dense", qint64(40) << 20, {}, {});
    {
        QFile file(from);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 40; ++i)
            file.write(block);
    }
    const QString to = home() + "/copy";
    std::atomic<bool> cancelled{false};
    const platform::Error error = FileCopier::copy(
        from, to, [&](qint64, qint64) { cancelled = true; }, &cancelled);
    EXPECT_TRUE(error.isUserCancelled()) << error.description.toStdString();
    EXPECT_FALSE(QFile::exists(to));

    // An existing target is never replaced; a missing source makes nothing.
    makeFile(home() + "/taken", "mine");
    EXPECT_TRUE(FileCopier::copy(from, home() + "/taken").isError());
    EXPECT_EQ(readFile(home() + "/taken"), "mine");
    EXPECT_TRUE(FileCopier::copy(home() + "/missing", to).isError());
    EXPECT_FALSE(QFile::exists(to));
    // A folder is no file to copy.
    EXPECT_TRUE(FileCopier::copy(home(), to).isError());
    EXPECT_FALSE(QFile::exists(to));
}
