/*
 * Chooses the viewer for a file URL by running fixed tests in order and returning at the first one
 * that holds. The overload that takes only a URL derives the type closure from the extension
 * through the platform type tables. opensAsDocument combines a package-conformance check with the
 * viewer choice.
 */
#include "FileOpening.h"

#include "platform/foundation/PathName.h"
#include "platform/foundation/UTType.h"

#include <QFileInfo>

namespace FileOpening {

namespace {

// Takes the extension of the last path component only; the query and fragment are not part of
// QUrl::path().
QString rawExtension(const QUrl &url) { return platform::PathName::extension(QFileInfo(url.path()).fileName()); }

} // namespace

Viewer viewerFor(const QUrl &url, const QStringList &typeClosure, const Settings &settings, bool preview,
                 const std::function<bool(const QUrl &)> &webBrowserAccepts)
{
    static const QStringList videoExtensions = {"ogg", "wma", "m4v", "wmv", "3gp", "mp4", "mov",
                                                "avi", "mkv", "mpeg", "mpg", "flv", "vob"};
    // Lower-cased so that "MOV" matches the video list; the image and text tests below compare
    // this same lower-case form.
    const QString ext = rawExtension(url).toLower();
    // With iosVideoPlayer on, video files skip this branch and go on through the later tests.
    if (!settings.iosVideoPlayer &&
        (typeClosure.contains(QLatin1String("public.movie")) || typeClosure.contains(QLatin1String("org.matroska.mkv")) ||
         videoExtensions.contains(ext)))
        return Viewer::VideoPlayer;
    if (typeClosure.contains(QLatin1String("public.audio")))
        return Viewer::MusicPlayer;
    if (settings.advPDFReader && ext == QLatin1String("pdf"))
        return Viewer::PdfViewer;
    // An empty callback counts as a refusal, so this step never matches.
    if (webBrowserAccepts && webBrowserAccepts(url))
        return Viewer::WebBrowser;
    if (ext == QLatin1String("heic") || ext == QLatin1String("png") || ext == QLatin1String("jpg") ||
        ext == QLatin1String("jpeg"))
        return Viewer::ImageEditor;
    if (ext == QLatin1String("txt") || ext == QLatin1String("rtf") || ext == QLatin1String("rtfd"))
        return Viewer::TextEditor;
    return preview ? Viewer::Preview : Viewer::None;
}

Viewer viewerFor(const QUrl &url, const Settings &settings, bool preview,
                 const std::function<bool(const QUrl &)> &webBrowserAccepts)
{
    const QString type = platform::UTType::preferredIdentifierForExtension(rawExtension(url));
    return viewerFor(url, platform::UTType::conformanceClosure(type), settings, preview, webBrowserAccepts);
}

bool opensAsDocument(const QUrl &url)
{
    const QString type = platform::UTType::preferredIdentifierForExtension(rawExtension(url));
    // This uses default Settings and no preview, with no web callback, so a package counts only
    // when a concrete viewer matches. For example, if an "rtfd" type conforms to a package, the
    // text test makes the answer true.
    return platform::UTType::conformsTo(type, QStringLiteral("com.apple.package")) &&
           viewerFor(url, Settings{}, false) != Viewer::None;
}

} // namespace FileOpening
