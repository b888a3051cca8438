/*
 * Crops one local audio file, offered for an empty list or a single croppable URL. Performing
 * presents the cropper on the main thread, with this activity as its delegate. Ownership moves in
 * steps: the application object parents the activity until the main-thread block runs, and then
 * the cropper does, so the activity lives as long as the cropper. On finish, the cropped output
 * replaces the original through replaceFile; on cancel, nothing changes.
 */
#include "RBAudioCropActivity.h"

#include "activities/MediaTypes.h"
#include "vocabulary/BVCoordinator.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

using platform::L;

QString RBAudioCropActivity::activityTitle() const
{
    return L("Audio Crop");
}

QPixmap RBAudioCropActivity::activityImage() const
{
    return glyphImage(0xF41E);
}

bool RBAudioCropActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QVariantList list = examinedItems(items);
    if (list.size() >= 2)
        return false;
    return list.isEmpty() || (list.first().typeId() == QMetaType::QUrl && MediaTypes::isCroppable(list.first().toUrl()));
}

void RBAudioCropActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void RBAudioCropActivity::performActivity()
{
    const QUrl file = url();
    if (!file.isEmpty()) {
        // The cropper owns the activity from now on: it is its delegate.
        QPointer<RBAudioCropActivity> self(this);
        // The QPointer lets the block do nothing if the activity was deleted before the main
        // thread reached it.
        platform::Dispatch::main([self, file] {
            BVCoordinator *coordinator = BVCoordinator::shared();
            if (!self || !coordinator)
                return;
            coordinator->hideHUD(nullptr);
            auto *cropper = new AudioCropperViewController(file.toLocalFile());
            cropper->setDelegate(self);
            cropper->setTitle(L("Edit"));
            cropper->setModalPresentationStyle(platform::ViewController::PresentationStyle::OverFullScreen);
            cropper->setModalTransitionStyle(platform::ViewController::TransitionStyle::CrossDissolve);
            self->m_controller = cropper;
            // Since QObject deletes its children, reparenting to the cropper ties the activity's
            // lifetime to the cropper's.
            self->setParent(cropper);
            platform::ViewController *presenter = coordinator->controller();
            // When there is no presenter or presenting fails, both the activity and the cropper
            // are released here instead.
            if (!presenter || !presenter->present(cropper, true)) {
                self->setParent(nullptr);
                self->deleteLater();
                delete cropper;
            }
        });
        // Kept alive until the cropper takes it (or deleted above), not by the sheet.
        setParent(QCoreApplication::instance());
    }
    finishWithURL();
}

bool RBAudioCropActivity::replaceFile(const QString &target, const QString &replacement, QString *error)
{
    const QByteArray from = QFile::encodeName(replacement);
    const QByteArray to = QFile::encodeName(target);
    // rename() replaces atomically on one file system.
    if (std::rename(from.constData(), to.constData()) == 0)
        return true;
    // EXDEV means the two paths are on different file systems; any other errno is reported as the
    // system's message.
    if (errno != EXDEV) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Another file system: copy beside the target first, then rename over it.
    const QString beside = target + QStringLiteral(".cropping");
    // A leftover ".cropping" file from an earlier attempt would make QFile::copy fail, since it
    // does not overwrite.
    QFile::remove(beside);
    if (!QFile::copy(replacement, beside)) {
        *error = L("The cropped audio could not be copied.");
        return false;
    }
    if (std::rename(QFile::encodeName(beside).constData(), to.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(beside);
        return false;
    }
    // The cropped file is removed only after the rename succeeded, so every earlier failure leaves
    // it in place.
    QFile::remove(replacement);
    return true;
}

void RBAudioCropActivity::audioCropperDidFinish(AudioCropperViewController *cropper, const QString &croppedPath)
{
    QString error;
    // The target is the prepared URL, the last of the prepared list; a failure is only logged, and
    // the cropper is dismissed either way.
    if (!replaceFile(url().toLocalFile(), croppedPath, &error))
        qWarning().noquote() << error;
    cropper->dismiss(true);
}

void RBAudioCropActivity::audioCropperDidCancel(AudioCropperViewController *cropper)
{
    cropper->dismiss(true);
}
