/*
 * Takes a file's local fingerprint, derives a sync record's status, and turns records into string
 * fields and back. encode writes the fields in a fixed order led by "S", and decode reads the same
 * positions, so the two must change together.
 */
#include "SyncItem.h"

#include <QFile>
#include <QTimeZone>

#include <sys/stat.h>

namespace platform {

Fingerprint Fingerprint::of(const QString &path)
{
    struct stat st {};
    Fingerprint f;
    // lstat never follows a link, and anything but a regular file returns the default Fingerprint.
    // mtime is kept in ns: 2 s and 5 ns give 2000000005.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return f;
    f.size = st.st_size;
    f.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    f.inode = st.st_ino;
    return f;
}

DownloadStatus SyncItem::status() const
{
    if (!downloaded)
        return DownloadStatus::NotDownloaded;
    // Current also covers folders and items not on the server; Downloaded means the local copy is
    // older than the server's.
    if (isDirectory || !onServer || baseVersion == serverVersion)
        return DownloadStatus::Current;
    return DownloadStatus::Downloaded;
}

namespace {
QString b(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
// An invalid date encodes as an empty string and decodes back to an invalid QDateTime; valid dates
// round-trip as UTC milliseconds.
QString ms(const QDateTime &d) { return d.isValid() ? QString::number(d.toMSecsSinceEpoch()) : QString(); }
QDateTime fromMs(const QString &s)
{
    return s.isEmpty() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(s.toLongLong(), Qt::UTC);
}
} // namespace

QStringList SyncItem::encode() const
{
    return {QStringLiteral("S"),
            path,
            b(isDirectory),
            b(onServer),
            serverVersion,
            QString::number(size),
            ms(created),
            ms(modified),
            serverHash,
            QString::number(unresolvedConflicts),
            QString::number(otherVersions),
            b(downloaded),
            baseVersion,
            baseHash,
            QString::number(local.size),
            QString::number(local.mtimeNs),
            QString::number(local.inode),
            b(downloadRequested),
            b(dirty),
            downloadError,
            uploadError};
}

SyncItem SyncItem::decode(const QStringList &f)
{
    SyncItem it;
    // The first 19 fields are required; otherwise a default item is returned, and f[0] is never
    // checked. The errors at 19 and 20 may be missing and are cut to 1000 characters.
    if (f.size() < 19)
        return it;
    it.path = f[1];
    it.isDirectory = f[2] == QLatin1String("1");
    it.onServer = f[3] == QLatin1String("1");
    it.serverVersion = f[4];
    it.size = f[5].toLongLong();
    it.created = fromMs(f[6]);
    it.modified = fromMs(f[7]);
    it.serverHash = f[8];
    it.unresolvedConflicts = f[9].toInt();
    it.otherVersions = f[10].toInt();
    it.downloaded = f[11] == QLatin1String("1");
    it.baseVersion = f[12];
    it.baseHash = f[13];
    it.local.size = f[14].toLongLong();
    it.local.mtimeNs = f[15].toLongLong();
    it.local.inode = f[16].toULongLong();
    it.downloadRequested = f[17] == QLatin1String("1");
    it.dirty = f[18] == QLatin1String("1");
    it.downloadError = f.value(19).left(1000);
    it.uploadError = f.value(20).left(1000);
    return it;
}

} // namespace platform
