/*
 * Copies local pictures and videos into the user's writable Pictures or Movies location, picking
 * the folder from the MIME type Qt's database guesses for each file. The sheet offers it only when
 * every examined URL is an existing non-folder file of such a type. Preparing stores the URLs in
 * list form. Performing copies each file under a name that does not clash, records the copies in
 * m_saved, and reports success only if every file was copied.
 */
#include "PhotoAppPostActivity.h"

#include "platform/foundation/Localization.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

// A name in `folder` that nothing has yet: the file's own, then "name 2.ext", ...
QString freePath(const QString &folder, const QString &fileName)
{
    // Example: "clip.tar.gz" gives base "clip.tar" and suffix ".gz", so clashing names become
    // "clip.tar 2.gz", "clip.tar 3.gz"; a file without suffix gets no trailing dot.
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = QDir(folder).filePath(fileName);
    // A dangling symlink does not count as existing but still takes the name, hence the second
    // test.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = QDir(folder).filePath(QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix));
    return candidate;
}

} // namespace

QString PhotoAppPostActivity::activityTitle() const
{
    return platform::L("Save to Photos");
}

QPixmap PhotoAppPostActivity::activityImage() const
{
    return glyphImage(0xF482);
}

QString PhotoAppPostActivity::destinationFolderFor(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString type = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    if (type.startsWith(QLatin1String("image/")))
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (type.startsWith(QLatin1String("video/")))
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return {};
}

bool PhotoAppPostActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QList<QUrl> urls = urlsIn(examinedItems(items));
    if (urls.isEmpty())
        return false;
    for (const QUrl &u : urls)
        if (!isPlainFile(u) || destinationFolderFor(u).isEmpty())
            return false;
    return true;
}

void PhotoAppPostActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void PhotoAppPostActivity::performActivity()
{
    m_saved.clear();
    bool ok = !items().isEmpty();
    for (const QUrl &u : items()) {
        const QString folder = destinationFolderFor(u);
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            ok = false;
            continue;
        }
        const QString source = u.toLocalFile();
        const QString target = freePath(folder, QFileInfo(source).fileName());
        if (QFile::copy(source, target)) {
            m_saved << target;
        } else {
            qWarning().noquote() << "could not save" << source << "to" << folder;
            ok = false;
        }
    }
    activityDidFinish(ok);
}
