/*
 * Opens a web archive, link file or HTML page in the coordinator's browser. Unlike the other
 * actions, it checks and prepares the sheet's top-level list, not an inner list.
 */
#include "RBIWebArchiveActivity.h"

#include "vocabulary/BVActivityCoordinator.h"
#include "platform/foundation/Localization.h"
#include <QCoreApplication>

using platform::L;

QString RBIWebArchiveActivity::activityTitle() const
{
    return QCoreApplication::translate("RBIWebArchiveActivity", "Browser");
}

QPixmap RBIWebArchiveActivity::activityImage() const
{
    return glyphImage(0xF4D2);
}

bool RBIWebArchiveActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    if (items.size() != 1 || items.first().typeId() != QMetaType::QUrl)
        return false;
    // The extension comes from the encoded absolute string, so a URL with a query after the
    // extension is refused.
    const QString extension = absoluteStringExtension(items.first().toUrl());
    static const QStringList exact{QStringLiteral("url"), QStringLiteral("webloc"), QStringLiteral("html"),
                                   QStringLiteral("htm")};
    // Only "webarchive" matches in any case; the other extensions must be lowercase, so
    // "PAGE.HTML" is refused.
    return extension.compare(QLatin1String("webarchive"), Qt::CaseInsensitive) == 0 || exact.contains(extension);
}

void RBIWebArchiveActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareURLForm(items);
}

void RBIWebArchiveActivity::performActivity()
{
    if (!url().isEmpty() && viewController())
        viewController()->openBrowser(url());
    activityDidFinish(false);
}
