/*
 * Offers duplication when the first examined URL is deletable, and passes all prepared URLs to the
 * coordinator's duplicateDocument, then reports completion if a URL was prepared.
 */
#include "RBDuplicateActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"

using platform::L;

QString RBDuplicateActivity::activityTitle() const
{
    return L("Duplicate");
}

QPixmap RBDuplicateActivity::activityImage() const
{
    return glyphImage(0xF41C);
}

bool RBDuplicateActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QList<QUrl> urls = urlsIn(examinedItems(items));
    // Only the first URL is tested; later URLs in a multiple selection are not checked.
    return !urls.isEmpty() && isDeletable(urls.first());
}

void RBDuplicateActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void RBDuplicateActivity::performActivity()
{
    if (!url().isEmpty() && viewController())
        viewController()->duplicateDocument(this->items(), this);
    finishWithURL();
}
