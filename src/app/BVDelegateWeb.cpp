// The coordinator's side of the in-app web browser: what a link file holds
// is resolved here, the browser itself is reached through BVWebBrowser.
#include "BVDelegate.h"

#include "vocabulary/BVWebBrowser.h"

#include <QFileInfo>

bool BVDelegate::openInAppBrowser(const QUrl &url)
{
    if (!BVWebBrowser::available())
        return false;
    if (url.isEmpty())
        return BVWebBrowser::open(QUrl(), controller());
    if (!BVWebBrowser::accepts(url))
        return false;
    QUrl target = url;
    if (url.isLocalFile()) {
        const QString extension = QFileInfo(url.path()).suffix().toLower();
        if (extension == QLatin1String("url") || extension == QLatin1String("webloc"))
            target = QUrl(getWebURL(url.toLocalFile()), QUrl::TolerantMode);
    }
    clearTmpDirectory();
    if (target.isEmpty())
        return BVWebBrowser::open(QUrl(), controller()); // a link file without an address: nothing new to load
    return BVWebBrowser::open(target, controller());
}
