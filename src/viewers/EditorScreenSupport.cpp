#include "EditorScreenSupport.h"

#include "components/progresshud/ProgressHUD.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"

#include <QDebug>
#include <QFileInfo>

namespace editor {

QString baseName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

void showError(platform::ViewController *over, const QString &message)
{
    using platform::AlertAction;
    using platform::AlertController;
    auto *alert = new AlertController(QStringLiteral("Error"), message, AlertController::Style::Alert);
    alert->addAction(QStringLiteral("OK"), AlertAction::Style::Cancel);
    if (!over || !over->topPresentedViewController()->present(alert, true)) {
        qWarning().noquote() << "Error:" << message;
        delete alert;
    }
}

QString saveFailedText(const QString &fullPath, const platform::Error &error)
{
    const QString reason = error.description.isEmpty() ? QStringLiteral("Unknown error") : error.description;
    return QStringLiteral("The changes to \"%1\" could not be saved: %2").arg(QFileInfo(fullPath).fileName(), reason);
}

void SaveProgress::show(QWidget *view)
{
    if (!view)
        return;
    if (!m_hud)
        m_hud = new ProgressHUD(view);
    m_hud->setGraceTime(0);
    m_hud->show(false);
}

void SaveProgress::hide()
{
    if (m_hud)
        m_hud->hide(false);
}

} // namespace editor
