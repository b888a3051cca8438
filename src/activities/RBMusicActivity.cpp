/*
 * Offers playback when every examined element is an audio URL, and sends the prepared audio URLs
 * to the coordinator's player in list order.
 */
#include "RBMusicActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"
#include "activities/MediaTypes.h"

using platform::L;

QString RBMusicActivity::activityTitle() const
{
    return L("Music");
}

QPixmap RBMusicActivity::activityImage() const
{
    return glyphImage(0xF46C);
}

bool RBMusicActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    QList<QUrl> urls;
    // An empty examined list passes both checks, so the action is offered with nothing selected.
    if (!onlyUrls(examinedItems(items), &urls))
        return false;
    for (const QUrl &u : std::as_const(urls))
        if (!MediaTypes::isAudio(u))
            return false;
    return true;
}

void RBMusicActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void RBMusicActivity::performActivity()
{
    if (!url().isEmpty() && viewController()) {
        QList<QUrl> playlist;
        // The list is filtered again at perform time, keeping only the URLs that MediaTypes calls
        // audio.
        for (const QUrl &u : this->items())
            if (MediaTypes::isAudio(u))
                playlist << u;
        viewController()->playAudioFiles(playlist);
    }
    finishWithURL();
}
