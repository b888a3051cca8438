#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

/*
 * Which viewer opens a file, by its type. The tests run in this order and the
 * first that holds wins:
 *   1. video player: "iosVideoPlayer" off, and the type conforms to a movie
 *      (or Matroska), or the extension (any case) is a known video one;
 *   2. music player: the type conforms to audio;
 *   3. PDF viewer: "advPDFReader" on and the extension is "pdf";
 *   4. in-app web browser: it accepts the URL (web links, archives, pages);
 *   5. image editor: "heic", "png", "jpg", "jpeg";
 *   6. text editor: "txt", "rtf", "rtfd" (a package: a folder that opens as one document);
 *   7. otherwise the preview when asked for, else nothing.
 * With "iosVideoPlayer" on, videos go to the preview, which plays them.
 */
namespace FileOpening {

enum class Viewer {
    VideoPlayer,
    MusicPlayer,
    PdfViewer,
    WebBrowser,
    ImageEditor,
    TextEditor,
    Preview,
    None,
};

struct Settings {
    bool iosVideoPlayer = false; // "iosVideoPlayer"
    bool advPDFReader = true;    // "advPDFReader"
};

// `typeClosure` is the file's type and every type it conforms to.
Viewer viewerFor(const QUrl &url, const QStringList &typeClosure, const Settings &settings, bool preview,
                 const std::function<bool(const QUrl &)> &webBrowserAccepts = {});
// The same, with the type read from the file's extension (folders are not files).
Viewer viewerFor(const QUrl &url, const Settings &settings, bool preview,
                 const std::function<bool(const QUrl &)> &webBrowserAccepts = {});

// Whether a folder named like `url` is a document package that opens in a
// viewer as one document (an RTFD text) rather than as a folder.
bool opensAsDocument(const QUrl &url);

} // namespace FileOpening
