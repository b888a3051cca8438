/*
 * Offers the video player as a share-sheet activity. It accepts an examined list of at most one
 * item, and that item must be a URL that passes the video test. An empty list is also accepted.
 * The list is kept through prepareListForm, and on perform the coordinator's playVideo runs on the
 * main queue.
 */
#include "RBVideoActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Dispatch.h"
#include "activities/MediaTypes.h"

using platform::L;

QString RBVideoActivity::activityTitle() const
{
    return L("Video Player");
}

QPixmap RBVideoActivity::activityImage() const
{
    return glyphImage(0xF42B);
}

bool RBVideoActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QVariantList list = examinedItems(items);
    // Two or more items rule the activity out, even when every one of them is a video.
    if (list.size() >= 2)
        return false;
    return list.isEmpty() || (list.first().typeId() == QMetaType::QUrl && MediaTypes::passesVideoTest(list.first().toUrl()));
}

void RBVideoActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void RBVideoActivity::performActivity()
{
    const QUrl file = url();
    if (!file.isEmpty() && viewController()) {
        BVActivityCoordinator *coordinator = viewController();
        platform::Dispatch::main([coordinator, file] { coordinator->playVideo(file); });
    }
    // The activity finishes whether or not playback was queued.
    finishWithURL();
}
