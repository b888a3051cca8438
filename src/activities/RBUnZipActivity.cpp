/*
 * Offers extraction for a single URL whose absolute string ends in a zip or jar extension, in any
 * case. Performing schedules the coordinator's unZipDocument on a serial queue instead of calling
 * it directly.
 */
#include "RBUnZipActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Dispatch.h"

using platform::L;

QString RBUnZipActivity::activityTitle() const
{
    return L("UnZip");
}

QPixmap RBUnZipActivity::activityImage() const
{
    return glyphImage(0xF25E);
}

bool RBUnZipActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QVariantList list = examinedItems(items);
    if (list.size() != 1 || list.first().typeId() != QMetaType::QUrl)
        return false;
    const QString extension = absoluteStringExtension(list.first().toUrl());
    // The extension comes from the encoded absolute string, so "a.ZIP" matches but "a.zip?raw"
    // does not.
    return extension.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QLatin1String("jar"), Qt::CaseInsensitive) == 0;
}

void RBUnZipActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareURLForm(examinedItems(items));
}

void RBUnZipActivity::performActivity()
{
    const QUrl file = url();
    if (!file.isEmpty() && viewController()) {
        // A queue of its own, 10 ms later: the sheet has heard of the end by then.
        auto queue = std::make_shared<platform::SerialQueue>(QStringLiteral("unzip"));
        BVActivityCoordinator *coordinator = viewController();
        platform::Dispatch::after(0.01, [queue, coordinator, file] {
            // The inner block captures the queue's shared pointer, which keeps the queue alive
            // until its own task has run.
            queue->async([queue, coordinator, file] { coordinator->unZipDocument(nullptr, file); });
        });
    }
    finishWithURL();
}
