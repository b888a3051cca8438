#pragma once

#include "platform/foundation/Error.h"

#include <QList>
#include <QString>
#include <QUrl>

// An application of the desktop that can open files.
struct DesktopApplication {
    QString id;       // the desktop entry's id, e.g. "org.example.Viewer.desktop"
    QString name;     // its display name
    QString iconName; // a theme icon name or a file path; may be empty
};

// The desktop's registry of applications by MIME type (through GIO, which
// reads the desktop entries and the default-application lists), and
// launching one of them on a file.
class DesktopApplications {
public:
    // The applications that declare `mimeType`, the default one first.
    static QList<DesktopApplication> forMimeType(const QString &mimeType);
    // Starts the application with id `applicationId` on the file at `path`.
    static platform::Error launch(const QString &applicationId, const QString &path);
    // Opens `url` in the application the desktop prefers for web pages (the
    // default handler of "https"), whatever the URL's own scheme.
    static platform::Error openInWebBrowser(const QUrl &url);
};
