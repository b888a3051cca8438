/*
 * Converts between lists of file URLs and clipboard mime data in the formats the class comment
 * names, and reads and writes the system clipboard with them. mimeData() writes every form at
 * once. files() prefers the GNOME list and falls back to the URL list, then keeps only distinct
 * local files up to a limit, reading the cut flag only when some file survives.
 */
#include "FileClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>

namespace platform {

QMimeData *FileClipboard::mimeData(const QList<QUrl> &files, bool cut)
{
    auto *data = new QMimeData;
    data->setUrls(files);
    QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
    QStringList paths;
    for (const QUrl &url : files) {
        gnome += '\n' + url.toEncoded();
        paths << url.toLocalFile();
    }
    data->setData(GnomeCopiedFiles, gnome);
    data->setData(KdeCutSelection, cut ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

QList<QUrl> FileClipboard::files(const QMimeData *data, bool *cut, int limit)
{
    if (cut)
        *cut = false;
    if (!data)
        return {};
    QList<QUrl> candidates;
    bool gnomeCut = false;
    if (data->hasFormat(GnomeCopiedFiles)) {
        const QList<QByteArray> lines = data->data(GnomeCopiedFiles).split('\n');
        gnomeCut = !lines.isEmpty() && lines.first().trimmed() == "cut";
        // Lines after the first are URLs; blank ones, such as the one after a trailing newline,
        // are skipped.
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines.at(i).trimmed().isEmpty())
                candidates << QUrl::fromEncoded(lines.at(i).trimmed());
    }
    // Also used when the GNOME list held only blank lines.
    if (candidates.isEmpty())
        candidates = data->urls();
    QList<QUrl> out;
    QSet<QString> seen;
    for (const QUrl &url : std::as_const(candidates)) {
        // Only local files: a web address or another scheme is no file to copy.
        if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
            continue;
        const QString path = url.toLocalFile();
        // Duplicates are compared by local path, and each kept URL is rebuilt from that path.
        if (seen.contains(path))
            continue;
        seen.insert(path);
        out << QUrl::fromLocalFile(path);
        if (out.size() >= limit)
            break;
    }
    // Either format may mark the files as cut; with no files left there is no cut.
    if (cut && !out.isEmpty())
        *cut = gnomeCut || data->data(KdeCutSelection).trimmed() == "1";
    return out;
}

void FileClipboard::copyToClipboard(const QList<QUrl> &files, bool cut)
{
    // The clipboard takes ownership of the new mime data.
    QGuiApplication::clipboard()->setMimeData(mimeData(files, cut));
}

QList<QUrl> FileClipboard::filesOnClipboard(bool *cut)
{
    return files(QGuiApplication::clipboard()->mimeData(), cut);
}

void FileClipboard::clearCutFiles()
{
    bool cut = false;
    // Only a cut that still offers files is cleared; copied files stay on the clipboard.
    if (!filesOnClipboard(&cut).isEmpty() && cut)
        QGuiApplication::clipboard()->clear();
}

} // namespace platform
