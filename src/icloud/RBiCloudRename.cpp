// The store's rename by two full paths: the one way items change name or
// folder across the local Documents and the cloud drive.
#include "RBiCloud.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/FileManager.h"
#include "platform/ubiquity/CloudDrive.h"

#include <QDir>

using platform::CloudDrive;
using platform::Error;
using platform::FileManager;

namespace {

bool inDrive(const QString &path)
{
    const QString root = QDir::cleanPath(platform::AppHome::mobileDocuments());
    const QString clean = QDir::cleanPath(path);
    return clean.size() > root.size() + 1 && clean.startsWith(root) && clean.at(root.size()) == QLatin1Char('/');
}

Error localMove(const QString &from, const QString &to)
{
    Error result;
    const Error e = platform::FileCoordinator().coordinate({platform::FileCoordinator::AccessIntent::writingTo(from),
                                                            platform::FileCoordinator::AccessIntent::writingTo(to)},
                                                           [&] { result = FileManager::moveItem(from, to); });
    return e ? e : result;
}

} // namespace

Error RBiCloud::renameItem(const QString &from, const QString &to)
{
    if (from.isEmpty() || to.isEmpty())
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("The name is not valid."));
    if (!FileManager::exists(from))
        return Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("%1 does not exist.").arg(from));
    if (FileManager::exists(to))
        return Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                           QStringLiteral("%1 already exists.").arg(QDir(to).dirName()));
    const bool fromDrive = inDrive(from), toDrive = inDrive(to);
    if (fromDrive && toDrive) {
        CloudDrive &drive = CloudDrive::shared();
        const Error e = drive.moveItem(from, to);
        if (e.code != Error::FileNoSuchFile || !FileManager::exists(from))
            return e;
        // Made so recently that the drive has not taken it in yet: move it
        // in place and let the drive find it under its new name.
        const Error local = localMove(from, to);
        if (!local) {
            drive.noteLocalChange(from);
            drive.noteLocalChange(to);
        }
        return local;
    }
    if (fromDrive || toDrive)
        return CloudDrive::shared().setUbiquitous(toDrive, from, to);
    return localMove(from, to);
}
