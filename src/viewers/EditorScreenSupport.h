#pragma once

#include "platform/foundation/Error.h"

#include <QPointer>
#include <QString>

class ProgressHUD;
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

// The overlay over one screen's view, shown at once; created on first use.
class SaveProgress {
public:
    void show(QWidget *view);
    void hide();

private:
    QPointer<ProgressHUD> m_hud;
};

} // namespace editor
