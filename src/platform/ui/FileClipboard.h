#pragma once

#include <QList>
#include <QUrl>

class QMimeData;

namespace platform {

// Files on the clipboard and in drags, in the forms desktop file managers
// read and write: text/uri-list, "x-special/gnome-copied-files" (a first line
// "copy" or "cut", then one URL a line) and "application/x-kde-cutselection"
// ("1" for a cut). Plain text carries the paths for text fields.
class FileClipboard {
public:
    static inline const QString GnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
    static inline const QString KdeCutSelection = QStringLiteral("application/x-kde-cutselection");

    // New mime data (the caller owns it) for these local files.
    static QMimeData *mimeData(const QList<QUrl> &files, bool cut);
    // The local files the data holds (file URLs only, each once, at most
    // `limit`), and whether they were cut; none when it holds no files.
    static QList<QUrl> files(const QMimeData *data, bool *cut = nullptr, int limit = 10000);

    // The system clipboard.
    static void copyToClipboard(const QList<QUrl> &files, bool cut);
    static QList<QUrl> filesOnClipboard(bool *cut = nullptr);
    // After a cut's files were moved: the clipboard no longer offers them.
    static void clearCutFiles();
};

} // namespace platform
