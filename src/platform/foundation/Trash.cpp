/*
 * Moves items into a freedesktop-style trash and puts them back. trashItem makes the path absolute
 * and asks trashDirectoryFor for the trash on the item's volume: the home trash, or a topdir
 * trash, with files/ and info/ created and checked for ownership. It then reserves a unique name
 * by creating the .trashinfo file exclusively, and only after that renames the item into files/.
 * restore reverses the rename and deletes the info file. Two function-local statics let tests
 * redirect the home trash and the volume decision; both are read on every call.
 */
#include "Trash.h"

#include "Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Empty means no override.
QString &homeTrashOverride()
{
    static QString path;
    return path;
}

// When set, it replaces the whole device comparison in otherVolumeTop.
std::function<std::optional<QString>(const QString &)> &volumeProbe()
{
    static std::function<std::optional<QString>(const QString &)> probe;
    return probe;
}

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

// lstat, not stat: a link is judged as itself, so a link to a folder is never taken for that
// folder.
bool lstatPath(const QString &path, struct stat *st) { return ::lstat(encoded(path).constData(), st) == 0; }

// The device of the nearest existing folder on the way to `path`.
bool deviceOf(QString path, dev_t *device)
{
    struct stat st;
    // Walks up one component at a time: for /mnt/usb/new/a where only /mnt/usb exists, it tries
    // /mnt/usb/new/a, then /mnt/usb/new, then /mnt/usb, and reports that folder's device.
    while (!path.isEmpty()) {
        if (::stat(encoded(path).constData(), &st) == 0) {
            *device = st.st_dev;
            return true;
        }
        const QString up = QFileInfo(path).path();
        // path() stops shrinking at "/" or ".", which ends the walk with false.
        if (up == path)
            break;
        path = up;
    }
    return false;
}

// A folder we own, made with mode 0700 when missing; false when it is not
// a real folder of ours (a link, a file, someone else's).
bool ownFolder(const QString &path)
{
    struct stat st;
    if (!lstatPath(path, &st)) {
        // A folder that had to be created is examined again, so the checks below run on whatever
        // is really at the path.
        if (::mkdir(encoded(path).constData(), 0700) != 0 || !lstatPath(path, &st))
            return false;
    }
    // A link, a plain file, or a folder owned by another user at this path is refused rather than
    // used.
    return S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && st.st_uid == ::getuid();
}

// The && stops at files/: when files/ fails, info/ is neither checked nor created.
bool trashFolders(const QString &trash) { return ownFolder(trash + QStringLiteral("/files")) && ownFolder(trash + QStringLiteral("/info")); }

// The volume's top folder when `path` lies on another volume than the home
// trash; nullopt on the home trash's volume.
std::optional<QString> otherVolumeTop(const QString &path)
{
    if (volumeProbe())
        return volumeProbe()(path);
    struct stat item;
    dev_t home = 0;
    // nullopt in three cases: the item cannot be lstat'ed, the home trash's device cannot be
    // found, or both lie on one device.
    if (!lstatPath(path, &item) || !deviceOf(QFileInfo(Trash::homeTrash()).path(), &home) || item.st_dev == home)
        return std::nullopt;
    // Up while the folder above is on the same device: the mount point.
    QString top = QFileInfo(path).path();
    // Example: for /media/usb/docs/a.txt on its own device, top starts at /media/usb/docs, moves
    // to /media/usb, and stops there because /media lies on another device.
    for (;;) {
        const QString up = QFileInfo(top).path();
        struct stat st;
        if (up == top || ::stat(encoded(up).constData(), &st) != 0 || st.st_dev != item.st_dev)
            return top;
        top = up;
    }
}

// A name for the trash: the item's own, else "stem.N.ext"; short enough
// that NAME.trashinfo still fits in one file name.
QString trashName(const QString &name, int n)
{
    QString stem = name, ext;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // dot > 0 keeps a leading dot in the stem, so ".bashrc" has no extension and its second name
    // is ".bashrc.2".
    if (dot > 0) {
        stem = name.left(dot);
        ext = name.mid(dot);
    }
    // n = 1 keeps the item's own name; n = 2 turns "report.pdf" into "report.2.pdf".
    const QString number = n > 1 ? QStringLiteral(".%1").arg(n) : QString();
    // room is NAME_MAX minus the 10 bytes of ".trashinfo"; with a NAME_MAX of 255, names up to 245
    // encoded bytes fit, and longer stems lose characters from the end.
    const int room = NAME_MAX - int(encoded(QStringLiteral(".trashinfo")).size());
    while (!stem.isEmpty() && encoded(stem + number + ext).size() > room)
        stem.chop(1);
    // A stem chopped to nothing, as when the extension alone is too long, gives "item" or
    // "item.N".
    if (stem.isEmpty())
        return QStringLiteral("item%1").arg(number);
    return stem + number + ext;
}

} // namespace

void Trash::setHomeTrashForTesting(const QString &path) { homeTrashOverride() = path; }

QString Trash::homeTrash()
{
    if (!homeTrashOverride().isEmpty())
        return homeTrashOverride();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    // cleanPath drops a trailing slash, so "/data/" gives "/data/Trash".
    return QDir::cleanPath(data) + QStringLiteral("/Trash");
}

void Trash::setVolumeProbeForTesting(std::function<std::optional<QString>(const QString &)> probe)
{
    volumeProbe() = std::move(probe);
}

QByteArray Trash::infoText(const QString &originalPath, const QDateTime &when)
{
    // Slashes stay and other reserved characters are percent-encoded, so "/home/a/b c" is written
    // as "/home/a/b%20c"; the date carries no zone and follows when's own time spec.
    return QByteArrayLiteral("[Trash Info]\nPath=") + QUrl::toPercentEncoding(originalPath, "/") +
        QByteArrayLiteral("\nDeletionDate=") + when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
        QByteArrayLiteral("\n");
}

QString Trash::trashDirectoryFor(const QString &path, Error *error)
{
    // Always yields an empty string; error may be null.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = Error::make(Domain, NoTrashHere, why);
        return QString();
    };
    const std::optional<QString> top = otherVolumeTop(path);
    // No top folder means the item shares the home trash's device.
    if (!top) {
        const QString trash = homeTrash();
        // Only the parents are made here; ownFolder then creates Trash itself with mode 0700.
        QDir().mkpath(QFileInfo(trash).path());
        if (!ownFolder(trash) || !trashFolders(trash))
            return fail(stringWithFormat(L("The Trash at %@ cannot be used."), {trash}));
        return trash;
    }
    const QString uid = QString::number(::getuid());
    // $topdir/.Trash, made by the administrator: only a real folder with the
    // sticky bit, so that nobody can take another's items out of it.
    const QString shared = *top + QStringLiteral("/.Trash");
    struct stat st;
    // The shared .Trash is used only when it is a real folder with the sticky bit; otherwise the
    // per-user .Trash-uid folder is tried.
    if (lstatPath(shared, &st) && S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString mine = shared + QLatin1Char('/') + uid;
        if (ownFolder(mine) && trashFolders(mine))
            return mine;
    }
    const QString own = *top + QStringLiteral("/.Trash-") + uid;
    if (ownFolder(own) && trashFolders(own))
        return own;
    return fail(stringWithFormat(L("There is no Trash on the volume of %@."), {QFileInfo(path).fileName()}));
}

Error Trash::trashItem(const QString &givenPath, Item *item, const QDateTime &when)
{
    // Cleaned and absolute, so the comparison with the trash path below and the Path in the info
    // file both use one form.
    const QString path = QDir::cleanPath(QFileInfo(givenPath).absoluteFilePath());
    struct stat st;
    // lstat, so a dangling link can still be trashed; a missing item fails with its errno before
    // any trash folder is made.
    if (!lstatPath(path, &st))
        return Error::fromErrno(errno, QFileInfo(path).fileName());
    Error error;
    const QString trash = trashDirectoryFor(path, &error);
    if (trash.isEmpty())
        return error;
    // Refuses the trash folder itself and anything inside it, such as files/x.
    if (path == trash || path.startsWith(trash + QLatin1Char('/')))
        return Error::make(Domain, NoTrashHere, L("Items in the Trash cannot be moved to the Trash."));
    const QString name = QFileInfo(path).fileName();
    // The info file is made first and exclusively: it reserves the name
    // against another program trashing at the same moment.
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = trashName(name, n);
        const QString info = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        const QString target = trash + QStringLiteral("/files/") + candidate;
        // O_EXCL fails with EEXIST when the name is taken, which moves on to the next n; any other
        // error ends the attempt.
        const int fd = ::open(encoded(info).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Error::fromErrno(errno, info);
        }
        struct stat taken;
        if (lstatPath(target, &taken)) {
            // An item without its info file: leave it, try the next name.
            ::close(fd);
            ::unlink(encoded(info).constData());
            continue;
        }
        const QByteArray text = infoText(path, when);
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        // Saved before close() can change errno.
        const int writeErrno = errno;
        ::close(fd);
        if (!written) {
            ::unlink(encoded(info).constData());
            return Error::fromErrno(writeErrno, info);
        }
        // A plain rename never copies; when it fails, the reserved info file is removed so that no
        // info file describes an item that is not there.
        if (::rename(encoded(path).constData(), encoded(target).constData()) != 0) {
            const int err = errno;
            ::unlink(encoded(info).constData());
            return Error::fromErrno(err, name);
        }
        // item is filled only on success.
        if (item)
            *item = {path, target, info};
        return {};
    }
    // Reached once all 9999 names, n = 1 through 9999, are taken.
    return Error::make(Domain, NoTrashHere, L("The Trash has no free name for this item."));
}

Error Trash::restore(const Item &item)
{
    struct stat st;
    // Checked with lstat, so even a dangling link at the original path blocks the restore.
    if (lstatPath(item.originalPath, &st))
        return Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                           stringWithFormat(L("%@ already exists."), {QFileInfo(item.originalPath).fileName()}));
    if (!lstatPath(item.trashedPath, &st))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                           stringWithFormat(L("%@ is no longer in the Trash."), {QFileInfo(item.originalPath).fileName()}));
    // mkpath's result is not checked; a parent that cannot be made shows up as the rename's error.
    QDir().mkpath(QFileInfo(item.originalPath).path());
    // The info file is removed only after the rename succeeds, so a failed restore leaves the
    // trash entry whole.
    if (::rename(encoded(item.trashedPath).constData(), encoded(item.originalPath).constData()) != 0)
        return Error::fromErrno(errno, QFileInfo(item.originalPath).fileName());
    ::unlink(encoded(item.infoPath).constData());
    return {};
}

} // namespace platform
