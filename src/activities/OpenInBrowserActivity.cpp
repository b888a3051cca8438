/*
 * Opens web addresses and local HTML pages in the desktop's web browser, one item at a time, and
 * reports success when at least one of them opened.
 */
#include "OpenInBrowserActivity.h"

#include "components/preview/DesktopApplications.h"
#include "platform/foundation/Localization.h"

#include <QDebug>

namespace {

bool isWeb(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

bool isLinkFile(const QUrl &url)
{
    // Link files are recognised by their lower-cased extension, and only when the URL is a local
    // file.
    static const QStringList kinds{QStringLiteral("url"), QStringLiteral("webloc"), QStringLiteral("html"),
                                   QStringLiteral("htm")};
    return url.isLocalFile() && kinds.contains(RBActivity::lowerExtension(url));
}

} // namespace

QString OpenInBrowserActivity::activityTitle() const
{
    return platform::L("Open in Web Browser");
}

QPixmap OpenInBrowserActivity::activityImage() const
{
    return glyphImage(0xF273);
}

bool OpenInBrowserActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    // A single web or link item is enough to offer the action.
    for (const QUrl &u : urlsIn(examinedItems(items)))
        if (isWeb(u) || isLinkFile(u))
            return true;
    return false;
}

void OpenInBrowserActivity::prepareWithActivityItems(const QVariantList &items)
{
    QVariantList pages;
    for (const QUrl &u : urlsIn(examinedItems(items)))
        if (!pageFor(u).isEmpty())
            pages << u;
    prepareListForm(pages);
}

QUrl OpenInBrowserActivity::pageFor(const QUrl &item)
{
    if (isWeb(item))
        return item;
    if (item.scheme().isEmpty() && item.path().startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(item.path());
    if (item.isLocalFile() && RBActivity::lowerExtension(item).startsWith(QLatin1String("htm")))
        return item;
    return {};
}

void OpenInBrowserActivity::performActivity()
{
    bool opened = false;
    // Every item is tried even after a failure. Failures are logged, and the activity succeeds if
    // any item opened.
    for (const QUrl &u : items()) {
        const platform::Error error = DesktopApplications::openInWebBrowser(pageFor(u));
        if (error)
            qWarning().noquote() << error.description;
        else
            opened = true;
    }
    activityDidFinish(opened);
}
