/*
 * Keeps the one installed opener in a function-local static; open and available both go through
 * it, so they do nothing until setOpener runs.
 */
#include "BVWebBrowser.h"

#include <QFileInfo>

namespace {
BVWebBrowser::Opener &opener()
{
    static BVWebBrowser::Opener o;
    return o;
}
} // namespace

void BVWebBrowser::setOpener(Opener o) { opener() = std::move(o); }

bool BVWebBrowser::available() { return bool(opener()); }

bool BVWebBrowser::open(const QUrl &url, platform::ViewController *presenter)
{
    return opener() ? opener()(url, presenter) : false;
}

bool BVWebBrowser::accepts(const QUrl &url)
{
    if (url.isEmpty())
        return false;
    // Any non-file URL passes, whatever its scheme; a local file passes by suffix alone, so
    // "Page.HTML" does and "notes" does not.
    if (!url.isLocalFile())
        return true;
    static const QStringList extensions = {QStringLiteral("webarchive"), QStringLiteral("html"),
                                           QStringLiteral("htm"), QStringLiteral("url"), QStringLiteral("webloc")};
    return extensions.contains(QFileInfo(url.path()).suffix().toLower());
}
