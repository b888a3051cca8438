/*
 * Checks FileOpening::viewerFor, which picks a viewer from a file URL, two settings, a preview
 * flag and an optional web-browser test. It also checks opensAsDocument, which tells package
 * folders from plain ones. Cases run through a table in which the first matching rule decides, so
 * rule order shows in results such as an mp4 going to preview when the system video player is on.
 */
#include "browser/FileOpening.h"

#include <gtest/gtest.h>

using FileOpening::Viewer;

namespace {
// Turns a viewer into the short word used in the tables so failures print readably; "?" is reached
// only for a value outside the enumeration.
const char *name(Viewer v)
{
    switch (v) {
    case Viewer::VideoPlayer: return "video";
    case Viewer::MusicPlayer: return "music";
    case Viewer::PdfViewer: return "pdf";
    case Viewer::WebBrowser: return "web";
    case Viewer::ImageEditor: return "image";
    case Viewer::TextEditor: return "text";
    case Viewer::Preview: return "preview";
    case Viewer::None: return "none";
    }
    return "?";
}
} // namespace

TEST(FileOpeningTest, TheFirstMatchingRowPicksTheViewer)
{
    struct Case {
        const char *file;
        bool iosVideoPlayer;
        bool advPDFReader;
        bool preview;
        const char *expected;
    };
    // Each row gives a file name, the two settings, whether preview is allowed and the expected
    // viewer word.
    const Case cases[] = {
        // Videos by type (any case) or by the extension list.
        {"clip.MP4", false, true, true, "video"},
        {"clip.mkv", false, true, true, "video"},
        {"clip.vob", false, true, true, "video"},
        // The list holds audio-only kinds too: without the system player they
        // go to the video player; with it, audio types go to the music player.
        {"song.wma", false, true, true, "video"},
        {"song.ogg", false, true, true, "video"},
        {"song.ogg", true, true, true, "music"},
        {"clip.mp4", true, true, true, "preview"},
        {"song.mp3", false, true, true, "music"},
        {"Song.M4A", false, true, true, "music"},
        // PDFs go to the viewer only when it is on.
        {"paper.pdf", false, true, true, "pdf"},
        {"paper.PDF", false, true, true, "pdf"},
        {"paper.pdf", false, false, true, "preview"},
        {"photo.JPG", false, true, true, "image"},
        {"photo.heic", false, true, true, "image"},
        {"scan.tiff", false, true, true, "preview"},
        {"notes.txt", false, true, true, "text"},
        {"letter.RTF", false, true, true, "text"},
        {"Note.rtfd", false, true, false, "text"},
        {"archive.zip", false, true, true, "preview"},
        {"settings.plist", false, true, true, "preview"},
        {"archive.zip", false, true, false, "none"},
        {"README", false, true, true, "preview"},
    };
    for (const Case &c : cases) {
        // A fresh Settings for each row, so only the two fields set here differ from its defaults.
        FileOpening::Settings settings;
        settings.iosVideoPlayer = c.iosVideoPlayer;
        settings.advPDFReader = c.advPDFReader;
        // Every file is placed under /docs/, so only the name and extension vary.
        const Viewer v = FileOpening::viewerFor(QUrl::fromLocalFile(QStringLiteral("/docs/") + c.file), settings,
                                                c.preview);
        EXPECT_STREQ(name(v), c.expected) << c.file << " iosVideoPlayer=" << c.iosVideoPlayer
                                          << " advPDFReader=" << c.advPDFReader;
    }
}

TEST(FileOpeningTest, TheWebBrowserIsAskedBeforeImagesAndTexts)
{
    // Stands in for the web browser's own check and accepts any path ending in .html.
    const auto accepts = [](const QUrl &url) { return url.path().endsWith(QLatin1String(".html")); };
    FileOpening::Settings settings;
    EXPECT_EQ(FileOpening::viewerFor(QUrl::fromLocalFile("/docs/page.html"), settings, true, accepts),
              Viewer::WebBrowser);
    // The text file is refused by the browser test, so a later rule picks the text editor.
    EXPECT_EQ(FileOpening::viewerFor(QUrl::fromLocalFile("/docs/a.txt"), settings, true, accepts), Viewer::TextEditor);
}

TEST(FileOpeningTest, OnlyPackagesAViewerOpensAreDocumentsRatherThanFolders)
{
    struct Case {
        const char *folder;
        bool document;
    };
    // rtfd is matched in either case and only as an extension: a folder named just rtfd, and the
    // zip and txt folders, stay folders.
    const Case cases[] = {{"Note.rtfd", true}, {"Note.RTFD", true}, {"Photos", false}, {"archive.zip", false},
                          {"notes.txt", false}, {"rtfd", false}};
    for (const Case &c : cases)
        EXPECT_EQ(FileOpening::opensAsDocument(QUrl::fromLocalFile(QStringLiteral("/docs/") + c.folder)), c.document)
            << c.folder;
}
