/*
 * Declares the share-sheet action that presents one file's preview full screen from a given
 * screen.
 */
#pragma once

#include "platform/ui/Activity.h"

#include <QPointer>
#include <QUrl>

namespace platform {
class ViewController;
}
class PreviewController;

// The preview screen, full screen, for one file.
class FullScreenPreviewActivity : public platform::Activity {
    Q_OBJECT
public:
    explicit FullScreenPreviewActivity(platform::ViewController *presenter, QObject *parent = nullptr);

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;

    // Returns the presented preview while it lives. It is null before a successful performActivity
    // and once that screen is destroyed.
    PreviewController *previewController() const;

private:
    // A guarded pointer, so a presenter destroyed before performActivity makes the activity fail.
    QPointer<platform::ViewController> m_presenter;
    QPointer<platform::ViewController> m_preview;
    QUrl m_url;
};
