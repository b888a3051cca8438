/*
 * Thin front end over ZipCreator and ZipExtractor. Each call builds a fresh worker from the
 * options, converts paths to local file-name bytes with QFile::encodeName and returns that
 * worker's platform::Error. create() names each top-level entry after the last component of its
 * path. createFromFolderContents() passes an empty name, so the folder itself gets no entry.
 */
#include "ZipArchive.h"

#include "ZipCreator.h"
#include "ZipError.h"
#include "ZipExtractor.h"

#include <QFile>

namespace brevane::zip {

platform::Error ZipArchive::create(const QStringList &paths, const QString &archivePath, const ZipOptions &options)
{
    if (paths.isEmpty())
        return ZipError::make(ZipError::NothingToArchive, QStringLiteral("There is nothing to archive."));
    ZipCreator creator(options);
    for (const QString &path : paths) {
        const QByteArray local = QFile::encodeName(path);
        QByteArray name = local;
        while (name.size() > 1 && name.endsWith('/'))
            name.chop(1);
        // Trailing slashes are cut before taking the last component. "/data/Photos/" gives
        // "Photos". "/" keeps its one slash, leaving an empty name after it, so it is refused, as
        // are "." and "..".
        name = name.mid(name.lastIndexOf('/') + 1);
        if (name.isEmpty() || name == "." || name == "..")
            return ZipError::make(ZipError::NothingToArchive, QStringLiteral("“%1” cannot be archived.").arg(path));
        if (platform::Error error = creator.add(local, name))
            return error;
    }
    return creator.write(QFile::encodeName(archivePath));
}

platform::Error ZipArchive::createFromFolderContents(const QString &folder, const QString &archivePath,
                                                     const ZipOptions &options)
{
    ZipCreator creator(options);
    if (platform::Error error = creator.add(QFile::encodeName(folder), QByteArray()))
        return error;
    return creator.write(QFile::encodeName(archivePath));
}

platform::Error ZipArchive::extract(const QString &archivePath, const QString &destinationFolder,
                                    const ZipOptions &options)
{
    ZipExtractor extractor(options);
    return extractor.extract(QFile::encodeName(archivePath), QFile::encodeName(destinationFolder));
}

platform::Error ZipArchive::verify(const QString &archivePath, const ZipOptions &options)
{
    ZipExtractor extractor(options);
    return extractor.verify(QFile::encodeName(archivePath));
}

platform::Error ZipArchive::list(const QString &archivePath, std::vector<ZipEntry> &entries)
{
    return ZipExtractor::list(QFile::encodeName(archivePath), entries);
}

} // namespace brevane::zip
