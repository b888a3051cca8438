#pragma once

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <memory>

namespace platform {
class MetadataItem;
}

class FileInfo;
// Entries are shared by reference: two records are the same entry exactly
// when they are the same object.
using FileInfoPtr = std::shared_ptr<FileInfo>;

// One item (file or folder) of a folder listing, local or in the cloud drive,
// with the texts its cells show. A plain record: browsers fill and refresh it
// under their listing lock.
class FileInfo {
public:
    static FileInfoPtr create() { return std::make_shared<FileInfo>(); }

    QUrl URL;
    QUrl parentURL;
    QUrl prevURL;
    QUrl localURL;
    QString displayName;
    std::shared_ptr<const platform::MetadataItem> metadataItem;
    QDateTime fileModified;
    QDateTime fileCreated;
    quint64 bytes = 0;
    QImage image;
    QImage tempImage;
    QString UTI;
    qint64 downstate = 0;
    qint64 upstate = 0;
    double percentageDown = 0;
    double percentageUp = 0;
    bool external = false;
    QString containerName;
    bool deleted = false;
    bool exist = true;
    bool moved = false;
    bool renamed = false;
    bool modified = false;
    bool ubique = false;
    bool selected = false;
    bool newFile = false;
    bool imageDownloading = false;
    quint64 numberOfItems = 0;
    bool isDirectory = false;

    // The last path component of URL; empty when URL is empty.
    QString title() const;
    QString path() const { return URL.toLocalFile(); }

    // The name shown in cells: the title, without its extension when
    // extensions are hidden ("Report.final.pdf" -> "Report.final"; a hidden
    // ".profile" keeps its whole name).
    QString nameText(bool showExtensions) const;
    // The same, reading the "showfileextensions" preference.
    QString nameText() const;

    // "1023 bytes", "1.00 KB", "1024.00 KB", "1.00 MB", "1.00 GB".
    static QString sizeText(quint64 bytes);
    // Relative to `now`, by calendar day: today "3:05 PM", "Yesterday 3:05 PM",
    // "Tomorrow ...", weekday for 2 to 6 days back, else the short date and
    // time styles ("12/9/26, 1:00 PM"), in the display locale (the system's,
    // English (United States) for C/POSIX) unless one is given.
    static QString dateText(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());
    static QString dateText(const QDateTime &date, const QDateTime &now, const QLocale &locale);
    // Whole percent, cut toward zero.
    static qint64 percentValue(double percent);
};

// Entries travel in notifications ("files" of batchActionFinished) as QVariant.
Q_DECLARE_METATYPE(FileInfoPtr)
