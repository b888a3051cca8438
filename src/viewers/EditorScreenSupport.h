#pragma once

#include "platform/foundation/Error.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class ProgressHUD;
class QObject;
class QWidget;
namespace platform {
class ViewController;
}

// What the editor screens share: their titles, their error alerts and the
// overlay over a screen while it saves.
namespace editor {

// A file name without its extension ("notes.txt" -> "notes"; ".profile" stays).
QString baseName(const QString &fileName);

// An "Error" alert with OK over the top-most screen above `over`; logged
// instead when there is nothing to present it on.
void showError(platform::ViewController *over, const QString &message);

// The message of a save that failed, naming the file and the reason.
QString saveFailedText(const QString &fullPath, const platform::Error &error);

// Writes `data` to `path`: into the drive through the store when `cloudUrl`
// is set (the document's address there), else atomically on the disk. `done`
// gets the error (none on success), and only while `owner` still exists.
void writeDocument(QObject *owner, const QUrl &cloudUrl, const QString &path, const QByteArray &data,
                   std::function<void(const platform::Error &)> done);

// The overlay over one screen's view, shown at once; created on first use.
class SaveProgress {
public:
    void show(QWidget *view);
    void hide();

private:
    QPointer<ProgressHUD> m_hud;
};

} // namespace editor
