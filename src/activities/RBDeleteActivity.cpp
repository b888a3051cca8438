/*
 * Offers deletion when every examined URL is deletable, and passes the whole prepared list to the
 * coordinator's deleteDocuments.
 */
#include "RBDeleteActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"

using platform::L;

QString RBDeleteActivity::activityTitle() const
{
    return L("Delete");
}

QPixmap RBDeleteActivity::activityImage() const
{
    return glyphImage(0xF4C5);
}

bool RBDeleteActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    // Non-URL elements are skipped, so a list with no URLs at all is accepted.
    for (const QUrl &u : urlsIn(examinedItems(items)))
        if (!isDeletable(u))
            return false;
    return true;
}

void RBDeleteActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void RBDeleteActivity::performActivity()
{
    if (!url().isEmpty() && viewController())
        viewController()->deleteDocuments(this, this->items());
    finishWithURL();
}
