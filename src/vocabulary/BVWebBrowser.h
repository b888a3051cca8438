#pragma once

#include <QUrl>

#include <functional>

namespace platform {
class ViewController;
}

// The in-app web browser as the coordinator and the folder browsers reach
// it. The browser lives in a library that only the application links; the
// application installs it at start-up with setOpener(). Until then
// available() is false and open() shows nothing.
class BVWebBrowser {
public:
    // Shows `url` (a web address, or a web archive or HTML file; empty: the
    // page shown last) over `presenter`; answers whether it did.
    using Opener = std::function<bool(const QUrl &url, platform::ViewController *presenter)>;

    static void setOpener(Opener opener);
    static bool available();
    static bool open(const QUrl &url, platform::ViewController *presenter);
    // The browser shows web addresses and files whose extension is
    // "webarchive", "html", "htm", "url" or "webloc" (ignoring case).
    static bool accepts(const QUrl &url);
};
