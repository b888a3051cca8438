/*
 * Offers a local move when the first examined URL is deletable, then passes every prepared URL to
 * the coordinator's local move picker.
 */
#include "RBLocalMoveActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"

using platform::L;

QString RBLocalMoveActivity::activityTitle() const
{
    return L("Move");
}

QPixmap RBLocalMoveActivity::activityImage() const
{
    return glyphImage(0xF263);
}

bool RBLocalMoveActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QList<QUrl> urls = urlsIn(examinedItems(items));
    return !urls.isEmpty() && isDeletable(urls.first());
}

void RBLocalMoveActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void RBLocalMoveActivity::performActivity()
{
    // The picker gets the whole list; url() only decides whether the call is made.
    if (!url().isEmpty() && viewController())
        viewController()->openLocalMoveDocumentPicker(this, this->items());
    finishWithURL();
}
