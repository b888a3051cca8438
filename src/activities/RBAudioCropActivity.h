#pragma once

#include "RBActivity.h"

#include "components/musicplayer/AudioCropperViewController.h"

#include <QPointer>

// Crops one audio file in place: the cropped audio takes the file's name and
// place; cancelling leaves the file untouched. The activity lives as long as
// its cropper.
class RBAudioCropActivity : public RBActivity, public AudioCropperDelegate {
    Q_OBJECT
public:
    using RBActivity::RBActivity;

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;

    AudioCropperViewController *controller() const { return m_controller; }
    void audioCropperDidFinish(AudioCropperViewController *cropper, const QString &croppedPath) override;
    void audioCropperDidCancel(AudioCropperViewController *cropper) override;
    // Puts the file at `replacement` in the place of `target`: either the old
    // or the new content is at `target` whatever happens.
    static bool replaceFile(const QString &target, const QString &replacement, QString *error);

private:
    QPointer<AudioCropperViewController> m_controller;
};
