/*
 * Offers a full-screen preview of exactly one plain file and presents it modally from the screen
 * given at construction.
 */
#include "FullScreenPreviewActivity.h"

#include "RBActivity.h"

#include "components/preview/PreviewController.h"
#include "platform/foundation/Localization.h"

FullScreenPreviewActivity::FullScreenPreviewActivity(platform::ViewController *presenter, QObject *parent)
    : platform::Activity(parent), m_presenter(presenter)
{
}

QString FullScreenPreviewActivity::activityTitle() const
{
    return platform::L("Full Screen");
}

QPixmap FullScreenPreviewActivity::activityImage() const
{
    return RBActivity::glyphImage(0xF133);
}

bool FullScreenPreviewActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QList<QUrl> urls = RBActivity::urlsIn(RBActivity::examinedItems(items));
    return urls.size() == 1 && RBActivity::isPlainFile(urls.first());
}

void FullScreenPreviewActivity::prepareWithActivityItems(const QVariantList &items)
{
    // Each URL overwrites the previous one, so the last wins; canPerformWithActivityItems admits
    // only one.
    for (const QUrl &u : RBActivity::urlsIn(RBActivity::examinedItems(items)))
        m_url = u;
}

PreviewController *FullScreenPreviewActivity::previewController() const
{
    return qobject_cast<PreviewController *>(m_preview.data());
}

void FullScreenPreviewActivity::performActivity()
{
    // Fails at once for a non-local URL, including the empty one left when preparation found none,
    // or when the presenting screen is gone.
    if (!m_url.isLocalFile() || !m_presenter) {
        activityDidFinish(false);
        return;
    }
    auto *preview = new PreviewController(m_url.toLocalFile());
    preview->setModalPresentationStyle(platform::ViewController::PresentationStyle::FullScreen);
    // The preview dismisses itself from its done action.
    preview->setDoneHandler([](PreviewController *screen) { screen->dismiss(true); });
    // If presenting is refused, the unpresented screen is deleted here.
    if (!m_presenter->present(preview, true)) {
        delete preview;
        activityDidFinish(false);
        return;
    }
    m_preview = preview;
    // Reports success as soon as the preview is presented, without waiting for it to close.
    activityDidFinish(true);
}
