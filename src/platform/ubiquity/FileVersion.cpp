/*
 * Presents a cloud-drive file's versions by mapping local paths to server-relative paths through
 * CloudDrive::shared() and asking the server for the current item and its other versions. The
 * current version takes its content from the local file when one exists, read under file
 * coordination, and otherwise from the server's blob, as other versions do. Replacing a file's
 * content goes through the sync engine, while resolving and removing versions go straight to the
 * server.
 */
#include "FileVersion.h"

#include "CloudDrive.h"
#include "EmbeddedCloudServer.h"
#include "SyncEngine.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/LocaleFormat.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {
Error notInDrive(const QString &path)
{
    return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                       QStringLiteral("%1 is not a file of the cloud drive.").arg(path));
}
} // namespace

std::optional<FileVersion> FileVersion::currentVersionOfItem(const QString &path)
{
    CloudDrive &drive = CloudDrive::shared();
    const QString rel = drive.relativePath(path);
    // A path outside the drive, or one known neither to the server nor as a local file, gives no
    // version.
    if (rel.isEmpty())
        return std::nullopt;
    const auto item = drive.server().item(rel);
    const QFileInfo local(path);
    if (!item && !local.isFile())
        return std::nullopt;
    FileVersion v;
    v.m_path = path;
    v.m_current = true;
    // The server's current version is the one named; a file not yet
    // uploaded is only the device's copy.
    if (item) {
        v.m_version = item->version;
        v.m_modified = item->modified;
        v.m_size = item->size;
    } else {
        v.m_modified = local.lastModified().toUTC();
        v.m_size = local.size();
    }
    return v;
}

QList<FileVersion> FileVersion::otherVersionsOfItem(const QString &path)
{
    CloudDrive &drive = CloudDrive::shared();
    const QString rel = drive.relativePath(path);
    QList<FileVersion> out;
    if (rel.isEmpty())
        return out;
    // A path outside the drive or unknown to the server gives an empty list; each entry of the
    // item's others becomes one FileVersion carrying its unresolved flag, device, time and size.
    const auto item = drive.server().item(rel);
    if (!item)
        return out;
    for (const ServerVersion &s : item->others) {
        FileVersion v;
        v.m_path = path;
        v.m_version = s.version;
        v.m_conflict = true; // other versions here always stem from a conflict
        v.m_unresolved = s.unresolved;
        v.m_device = s.device;
        v.m_modified = s.modified;
        v.m_size = s.size;
        out.append(v);
    }
    return out;
}

QList<FileVersion> FileVersion::unresolvedConflictVersionsOfItem(const QString &path)
{
    QList<FileVersion> out;
    for (const FileVersion &v : otherVersionsOfItem(path))
        if (v.m_unresolved)
            out.append(v);
    return out;
}

Error FileVersion::removeOtherVersionsOfItem(const QString &path)
{
    CloudDrive &drive = CloudDrive::shared();
    const QString rel = drive.relativePath(path);
    if (rel.isEmpty())
        return notInDrive(path);
    return drive.server().removeOtherVersions(rel);
}

QString FileVersion::localizedName() const { return QFileInfo(m_path).fileName(); }

Error FileVersion::setResolved(bool resolved)
{
    // Only a true request on a still-unresolved version reaches the server; false never marks a
    // version unresolved again, and the local flag changes only after the server accepts.
    if (!resolved || !m_unresolved)
        return {};
    CloudDrive &drive = CloudDrive::shared();
    const QString rel = drive.relativePath(m_path);
    if (rel.isEmpty())
        return notInDrive(m_path);
    const Error e = drive.server().setResolved(rel, m_version);
    if (!e)
        m_unresolved = false;
    return e;
}

QByteArray FileVersion::contents(Error *error) const
{
    QByteArray data;
    Error e;
    // A current version whose local file is missing falls back to the server; for a never-uploaded
    // file the empty version name fails readVersion. If the local file cannot be opened, data
    // stays empty and e holds only what the coordinator reports.
    if (m_current && QFileInfo(m_path).isFile()) {
        e = FileCoordinator().coordinateReading(m_path, [&](const QString &p) {
            QFile f(p);
            if (f.open(QIODevice::ReadOnly))
                data = f.readAll();
        });
    } else {
        e = CloudDrive::shared().server().readVersion(m_version, 0, std::numeric_limits<int>::max() / 2, &data);
    }
    if (error)
        *error = e;
    return data;
}

Error FileVersion::replaceItem(const QString &path) const
{
    // Replacing a path with its own current version does nothing; otherwise the content is read
    // first and handed to the sync engine as the target's new content, which may be a different
    // drive file.
    if (m_current && path == m_path)
        return {};
    Error e;
    const QByteArray data = contents(&e);
    if (e)
        return e;
    CloudDrive &drive = CloudDrive::shared();
    const QString rel = drive.relativePath(path);
    if (rel.isEmpty() || !drive.engine())
        return notInDrive(path);
    return drive.engine()->replaceContent(rel, data);
}

Error FileVersion::remove()
{
    if (m_current)
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("The current version stays."));
    // The server removes other versions together; keep the rest by re-adding them.
    CloudDrive &drive = CloudDrive::shared();
    const QString rel = drive.relativePath(m_path);
    if (rel.isEmpty())
        return notInDrive(m_path);
    // Contents are read before the removal because the kept versions' blobs are deleted with it;
    // re-added versions receive new version names and times.
    const QList<FileVersion> others = otherVersionsOfItem(m_path);
    QList<QPair<FileVersion, QByteArray>> keep;
    for (const FileVersion &v : others)
        if (v.m_version != m_version)
            keep.append({v, v.contents()});
    if (Error e = drive.server().removeOtherVersions(rel))
        return e;
    for (const auto &[v, data] : keep)
        drive.server().addOtherVersion(rel, data, v.m_device, v.m_unresolved);
    return {};
}

QString FileVersion::description() const
{
    // A version without a device name is shown as from "another device", with its time converted
    // to local time before formatting.
    const QString when = LocaleFormat::shortDateTime(m_modified.toLocalTime(), LocaleFormat::displayLocale());
    if (m_current)
        return QStringLiteral("Current version %1, saved %2").arg(m_version, when);
    return QStringLiteral("Version %1, saved on %2 at %3%4")
        .arg(m_version, m_device.isEmpty() ? QStringLiteral("another device") : m_device, when,
             m_unresolved ? QStringLiteral(" (unresolved conflict)") : QString());
}

} // namespace platform
