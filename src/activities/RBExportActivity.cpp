/*
 * Offers export for a single existing non-folder file while the coordinator reports its drive
 * available. Performing opens the coordinator's export picker for the prepared URL on the main
 * thread.
 */
#include "RBExportActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Dispatch.h"

using platform::L;

QString RBExportActivity::activityTitle() const
{
    return L("Export");
}

QPixmap RBExportActivity::activityImage() const
{
    return glyphImage(0xF40B);
}

bool RBExportActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QVariantList list = examinedItems(items);
    return list.size() == 1 && list.first().typeId() == QMetaType::QUrl && isPlainFile(list.first().toUrl()) &&
           viewController() && viewController()->iCloudAvailable();
}

void RBExportActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareURLForm(examinedItems(items));
}

void RBExportActivity::performActivity()
{
    const QUrl file = url();
    if (!file.isEmpty() && viewController()) {
        BVActivityCoordinator *coordinator = viewController();
        // The block captures the URL and coordinator, not the activity; completion is reported
        // right after queueing, before the picker is shown.
        platform::Dispatch::main([coordinator, file] { coordinator->openExportDocumentMenuPicker(nullptr, file); });
    }
    finishWithURL();
}
