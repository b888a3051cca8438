/*
 * Offers sharing for exactly one existing non-folder file, and asks the coordinator to share the
 * prepared URL, reporting completion when a URL was prepared.
 */
#include "RBShareActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"

using platform::L;

QString RBShareActivity::activityTitle() const
{
    return L("Share");
}

QPixmap RBShareActivity::activityImage() const
{
    return glyphImage(0xF47C);
}

bool RBShareActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QVariantList list = examinedItems(items);
    return list.size() == 1 && list.first().typeId() == QMetaType::QUrl && isPlainFile(list.first().toUrl());
}

void RBShareActivity::prepareWithActivityItems(const QVariantList &items)
{
    // URL form keeps the last URL, here the single one the check allowed.
    prepareURLForm(examinedItems(items));
}

void RBShareActivity::performActivity()
{
    if (!url().isEmpty() && viewController())
        viewController()->shareDocument(url(), this);
    finishWithURL();
}
