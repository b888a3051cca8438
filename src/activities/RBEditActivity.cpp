/*
 * Offers editing for exactly one URL whose lowercased path extension is a listed picture or text
 * type. Performing asks the coordinator to open that URL in an editor, then reports completion if
 * a URL was prepared.
 */
#include "RBEditActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"

using platform::L;

QString RBEditActivity::activityTitle() const
{
    return L("Edit");
}

QPixmap RBEditActivity::activityImage() const
{
    return glyphImage(0xF2BF);
}

bool RBEditActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QVariantList list = examinedItems(items);
    if (list.size() != 1 || list.first().typeId() != QMetaType::QUrl)
        return false;
    static const QStringList editable{QStringLiteral("heic"), QStringLiteral("png"), QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("txt"), QStringLiteral("rtf")};
    // Case does not matter here: "Scan.JPEG" gives "jpeg", which is listed.
    return editable.contains(lowerExtension(list.first().toUrl()));
}

void RBEditActivity::prepareWithActivityItems(const QVariantList &items)
{
    // URL form keeps only the last URL, which the single-element check makes the only one.
    prepareURLForm(examinedItems(items));
}

void RBEditActivity::performActivity()
{
    if (!url().isEmpty() && viewController())
        viewController()->editDocument(url(), this);
    finishWithURL();
}
