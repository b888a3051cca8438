/*
 * Offers the move for any list that contains a URL, keeps only the last URL, and asks the
 * coordinator to open its move picker for that one file.
 */
#include "RBMoveActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"

using platform::L;

QString RBMoveActivity::activityTitle() const
{
    return L("iCloud Move");
}

QPixmap RBMoveActivity::activityImage() const
{
    return glyphImage(0xF263);
}

bool RBMoveActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    return !urlsIn(examinedItems(items)).isEmpty();
}

void RBMoveActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareURLForm(examinedItems(items));
}

void RBMoveActivity::performActivity()
{
    // The sheet learns of the end before the picker opens.
    const QUrl file = url();
    BVActivityCoordinator *coordinator = viewController();
    // Completion is always reported as true, even when no URL or coordinator is set.
    activityDidFinish(true);
    if (!file.isEmpty() && coordinator)
        coordinator->openMoveDocumentPicker(this, file);
}
