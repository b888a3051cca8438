/*
 * Helpers for cloud drive tests. SetUp lets a subclass point the drive at another server, then
 * sets the default container and waits for its Documents folder to appear on disk. The helpers
 * turn a name into a disk path, an account-relative path, a sync record or a download status.
 * TearDown shuts the shared drive down before the home goes.
 */
#include "CloudTestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace platform;

void CloudTestHome::SetUp()
{
    TestHome::SetUp();
    prepareServer();
    // A skip or fatal failure from the base or from prepareServer stops here, before the drive
    // gets a container.
    if (IsSkipped() || HasFatalFailure())
        return;
    drive().setDefaultContainer(Container, QStringLiteral("Notes"));
    m_docs = drive().urlForUbiquityContainerIdentifier() + QStringLiteral("/Documents");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(m_docs).isDir(); }));
}

void CloudTestHome::TearDown()
{
    CloudDrive::shutdownShared();
    TestHome::TearDown();
}

QString CloudTestHome::rel(const QString &name) const
{
    return CloudDrive::folderForIdentifier(Container) + QStringLiteral("/Documents/") + name;
}

QString CloudTestHome::ctl(const QStringList &args, int *status)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int r = CloudControl(home()).run(args, o, e);
    // Without a status pointer, a nonzero exit fails the test and shows the command and its error
    // output; with one, the caller judges the code.
    if (status)
        *status = r;
    else
        EXPECT_EQ(r, 0) << args.join(' ').toStdString() << ": " << err.toStdString();
    return out;
}

std::optional<SyncItem> CloudTestHome::record(const QString &name) { return engine().item(rel(name)); }

DownloadStatus CloudTestHome::status(const QString &name)
{
    const auto r = record(name);
    // A name with no sync record counts as not downloaded rather than failing.
    return r ? r->status() : DownloadStatus::NotDownloaded;
}

void CloudTestHome::writeLocal(const QString &name, const QByteArray &content)
{
    const QString path = cloudPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}
