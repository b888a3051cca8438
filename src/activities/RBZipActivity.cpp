/*
 * Offers zipping as a share-sheet activity. It applies when the examined items hold at least one
 * URL and the first of them is deletable. On perform it hands every prepared item to the
 * coordinator's zipDocument, then finishes.
 */
#include "RBZipActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"

using platform::L;

QString RBZipActivity::activityTitle() const
{
    return L("Zip");
}

QPixmap RBZipActivity::activityImage() const
{
    return glyphImage(0xF267);
}

bool RBZipActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QList<QUrl> urls = urlsIn(examinedItems(items));
    // Only the first URL is tested for deletability; the rest are not checked.
    return !urls.isEmpty() && isDeletable(urls.first());
}

void RBZipActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void RBZipActivity::performActivity()
{
    if (!url().isEmpty() && viewController())
        viewController()->zipDocument(this, this->items());
    finishWithURL();
}
