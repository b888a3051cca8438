/*
 * Offers renaming for at most one element, and asks the coordinator to rename the prepared URL.
 */
#include "RBRenameActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"

using platform::L;

QString RBRenameActivity::activityTitle() const
{
    return L("Rename");
}

QPixmap RBRenameActivity::activityImage() const
{
    return glyphImage(0xF48D);
}

bool RBRenameActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QVariantList list = examinedItems(items);
    if (list.size() >= 2)
        return false;
    // Only a URL element is tested for deletability; an empty list or a single non-URL element is
    // accepted, and perform then finds no URL.
    return list.isEmpty() || list.first().typeId() != QMetaType::QUrl || isDeletable(list.first().toUrl());
}

void RBRenameActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareURLForm(examinedItems(items));
}

void RBRenameActivity::performActivity()
{
    if (!url().isEmpty() && viewController())
        viewController()->renameDocument(url(), this);
    finishWithURL();
}
