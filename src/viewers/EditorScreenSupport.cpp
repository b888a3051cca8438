/*
 * Implements the editor helpers: a name without its extension, an error alert that falls back to
 * the log, a save failure message, a document write and a progress overlay. writeDocument has two
 * paths: one goes through the cloud store and answers later from its completion, the other writes
 * the disk at once. Both give their result only through the caller's callback, and a cloud answer
 * is dropped when the owner has gone meanwhile.
 */
#include "EditorScreenSupport.h"

#include "components/progresshud/ProgressHUD.h"
#include "icloud/RBiCloud.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace editor {

QString baseName(const QString &fileName)
{
    // lastIndexOf finds the last dot, so "a.tar.gz" gives "a.tar"; no dot gives -1 and the whole
    // name comes back.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

void showError(platform::ViewController *over, const QString &message)
{
    using platform::AlertAction;
    using platform::AlertController;
    auto *alert = new AlertController(QStringLiteral("Error"), message, AlertController::Style::Alert);
    alert->addAction(QStringLiteral("OK"), AlertAction::Style::Cancel);
    // The alert is deleted here only when nothing took it: no screen was given, or presenting it
    // was refused.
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

void writeDocument(QObject *owner, const QUrl &cloudUrl, const QString &path, const QByteArray &data,
                   std::function<void(const platform::Error &)> done)
{
    const QString name = QFileInfo(path).fileName();
    if (!cloudUrl.isEmpty()) {
        // A guarded pointer is captured, not the raw owner, so the completion can tell whether the
        // owner was destroyed while the store was saving.
        const QPointer<QObject> alive(owner);
        RBiCloud::sharedCloud()->saveAndCloseDocumentWithURL(
            cloudUrl, data,
            [alive, name, done](std::shared_ptr<platform::Document>, const QByteArray &, const platform::Error &error) {
                if (!alive)
                    return;
                if (!error)
                    qInfo().noquote() << QStringLiteral("Saved changes to %1").arg(name);
                done(error);
            });
        return;
    }
    QSaveFile file(path);
    // A short write counts as a failure too; without commit() the QSaveFile discards its temporary
    // file, leaving the target as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        done(platform::Error::make(platform::Error::CocoaDomain, platform::Error::FileWriteUnknown,
                                   file.errorString()));
        return;
    }
    qInfo().noquote() << QStringLiteral("Saved changes to %1").arg(name);
    done({});
}

void SaveProgress::show(QWidget *view)
{
    if (!view)
        return;
    // The overlay is made once, on the first view passed; later calls reuse it even when another
    // view is given.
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
