/*
 * Offers the PDF viewer for an empty list or for one URL whose lowercased path extension is "pdf".
 * Performing asks the coordinator to open the last prepared URL.
 */
#include "RBPDFActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"

using platform::L;

QString RBPDFActivity::activityTitle() const
{
    return L("PDF");
}

QPixmap RBPDFActivity::activityImage() const
{
    return glyphImage(0xF3E8);
}

bool RBPDFActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QVariantList list = examinedItems(items);
    if (list.size() >= 2)
        return false;
    // With an empty list the action is offered, but perform then has no URL and reports not
    // completed.
    return list.isEmpty() ||
           (list.first().typeId() == QMetaType::QUrl && lowerExtension(list.first().toUrl()) == QLatin1String("pdf"));
}

void RBPDFActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void RBPDFActivity::performActivity()
{
    if (!url().isEmpty() && viewController())
        viewController()->openEasyPDF(url());
    finishWithURL();
}
