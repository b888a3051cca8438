// The share sheet's desktop targets reached for real: an application
// registered for a type through GIO (a desktop entry in a private XDG data
// folder, made the default in a private mimeapps.list), the desktop's web
// browser (the default "https" handler), the photo folders named by a
// private user-dirs.dirs, and the preview screen.
#include "activities/FullScreenPreviewActivity.h"
#include "activities/OpenInActivity.h"
#include "activities/OpenInBrowserActivity.h"
#include "activities/PhotoAppPostActivity.h"
#include "components/preview/PreviewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The private desktop: GLib reads these variables once, so they are set
// before the first test touches GIO.
class Desktop {
public:
    // Under a temporary folder, this creates data/applications and config; a shell script that
    // appends its first argument as one line to opened.log; and a desktop entry running that
    // script for text/plain, https and http. It also writes a mimeapps.list making the entry the
    // default for text/plain and https, and a user-dirs.dirs naming the picture and video folders.
    // The two XDG variables then point GIO at these folders.
    Desktop()
    {
        const QString root = dir.path();
        QDir().mkpath(root + "/data/applications");
        QDir().mkpath(root + "/config");
        log = root + "/opened.log";
        const QString opener = root + "/opener.sh";
        write(opener, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(log));
        // Owner read, write and execute, so the desktop entry's Exec can run the script.
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(root + "/data/applications/brevane-test-opener.desktop",
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Test Opener\nExec=%1 %u\n"
                             "MimeType=text/plain;x-scheme-handler/https;x-scheme-handler/http;\n")
                  .arg(opener));
        write(root + "/config/mimeapps.list", "[Default Applications]\ntext/plain=brevane-test-opener.desktop\n"
                                              "x-scheme-handler/https=brevane-test-opener.desktop\n");
        pictures = root + "/My Pictures";
        videos = root + "/My Videos";
        write(root + "/config/user-dirs.dirs",
              QStringLiteral("XDG_PICTURES_DIR=\"%1\"\nXDG_VIDEOS_DIR=\"%2\"\n").arg(pictures, videos));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    }
    // A failed open is not reported. The text is written as UTF-8 and replaces any earlier
    // content.
    static void write(const QString &path, const QString &text)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    // Answers no lines until the script has run once and created the log. SkipEmptyParts drops the
    // empty part after the final newline.
    QStringList opened() const
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Removed with everything in it when the Desktop is deleted in TearDownTestSuite.
    QTemporaryDir dir;
    QString log;
    QString pictures;
    QString videos;
};

class DesktopTargetsTest : public TestHome {
protected:
    // A single Desktop is made for the whole suite, so its variables are set before any test runs.
    // Its log keeps growing from test to test.
    static void SetUpTestSuite() { desktop = new Desktop; }
    static void TearDownTestSuite() { delete desktop; }
    void SetUp() override
    {
        TestHome::SetUp();
        platform::Application::shared().setAnimationsEnabled(false);
        window = std::make_unique<platform::Window>();
        window->resize(800, 600);
        // root is a member value and is not owned by the window. TearDown destroys the window
        // before the fixture destroys root.
        window->setRootViewController(&root);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        if (root.presentedViewController())
            root.dismiss(false);
        window.reset();
        TestHome::TearDown();
    }
    // Unlike the rules test, this waits up to 10000 ms for finished, because these targets can
    // finish later than performActivity returns. It answers false if no signal came or if the flag
    // was false.
    static bool perform(platform::Activity &activity, const QVariantList &items)
    {
        activity.prepareWithActivityItems(items);
        QSignalSpy finished(&activity, &platform::Activity::finished);
        activity.performActivity();
        waitUntil([&] { return !finished.isEmpty(); }, 10000);
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    static Desktop *desktop;
    platform::ViewController root;
    std::unique_ptr<platform::Window> window;
};

Desktop *DesktopTargetsTest::desktop = nullptr;

TEST_F(DesktopTargetsTest, OpenInStartsAnApplicationRegisteredForTheType)
{
    const QString text = makeFile("notes.txt", "words");
    OpenInActivity activity(&root, nullptr);
    ASSERT_TRUE(activity.canPerformWithActivityItems({QUrl::fromLocalFile(text)}));
    // Nothing here opens this kind of file, and a folder is not a file.
    EXPECT_FALSE(activity.canPerformWithActivityItems({QUrl::fromLocalFile(makeFile("x.brevane-unknown-kind", "\x01"))}));
    EXPECT_FALSE(activity.canPerformWithActivityItems({QUrl::fromLocalFile(makeFolder("Folder"))}));

    activity.prepareWithActivityItems({QUrl::fromLocalFile(text)});
    QSignalSpy finished(&activity, &platform::Activity::finished);
    activity.performActivity();
    // Performing presents a menu on the root that lists the applications. Pressing the entry named
    // in the desktop file runs the script.
    auto *menu = qobject_cast<platform::AlertController *>(root.presentedViewController());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->pressAction(QStringLiteral("Test Opener")));
    // The script runs in its own process, so the log is polled until a line appears.
    ASSERT_TRUE(waitUntil([&] { return !desktop->opened().isEmpty(); }, 10000));
    // GIO hands a local file over as its path or as its URI.
    const QString got = desktop->opened().last();
    EXPECT_TRUE(got == text || QUrl(got).toLocalFile() == text) << qPrintable(got);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
}

TEST_F(DesktopTargetsTest, WebPagesOpenInTheDefaultBrowser)
{
    const QUrl page("https://example.org/some/page?x=1");
    OpenInBrowserActivity activity;
    EXPECT_TRUE(activity.canPerformWithActivityItems({page}));
    EXPECT_TRUE(activity.canPerformWithActivityItems({QUrl::fromLocalFile(makeFile("site.webloc", "x"))}));
    EXPECT_FALSE(activity.canPerformWithActivityItems({QUrl::fromLocalFile(makeFile("notes.txt", "x"))}));
    // The log is shared across the suite, so only a line added after this count proves that the
    // page was opened.
    const int before = int(desktop->opened().size());
    EXPECT_TRUE(perform(activity, {page}));
    ASSERT_TRUE(waitUntil([&] { return desktop->opened().size() > before; }, 10000));
    EXPECT_EQ(QUrl(desktop->opened().last()), page);
    // Prepared with nothing to show (the sheet's source found no address).
    OpenInBrowserActivity empty;
    EXPECT_FALSE(perform(empty, {}));
}

TEST_F(DesktopTargetsTest, PicturesAndVideosAreSavedToThePhotoFolders)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(docPath("shot.png")));
    const QUrl shot = QUrl::fromLocalFile(docPath("shot.png"));
    const QUrl clip = QUrl::fromLocalFile(makeFile("clip.mp4", QByteArray("\0\0\0\x18" "ftypmp42", 12)));
    PhotoAppPostActivity activity;
    // A text file among the items makes the whole selection unacceptable.
    EXPECT_FALSE(activity.canPerformWithActivityItems({shot, QUrl::fromLocalFile(makeFile("notes.txt", "x"))}));
    ASSERT_TRUE(activity.canPerformWithActivityItems({shot, clip}));
    EXPECT_TRUE(perform(activity, {shot, clip}));
    EXPECT_TRUE(QFile::exists(desktop->pictures + "/shot.png"));
    EXPECT_TRUE(QFile::exists(desktop->videos + "/clip.mp4"));
    // Saved again: a free name, the first copy kept.
    PhotoAppPostActivity again;
    EXPECT_TRUE(perform(again, {shot}));
    // The second save finds "shot.png" already taken, so it writes "shot 2.png" and leaves the
    // first copy green.
    EXPECT_EQ(again.savedPaths(), QStringList{desktop->pictures + "/shot 2.png"});
    EXPECT_EQ(QImage(desktop->pictures + "/shot.png").pixelColor(1, 1), QColor(Qt::green));
}

TEST_F(DesktopTargetsTest, PreviewShowsTheFileFullScreen)
{
    const QString text = makeFile("notes.txt", "words to show");
    FullScreenPreviewActivity activity(&root);
    // Two items are refused; the preview shows a single file.
    EXPECT_FALSE(activity.canPerformWithActivityItems({QUrl::fromLocalFile(text), QUrl::fromLocalFile(text)}));
    EXPECT_TRUE(perform(activity, {QUrl::fromLocalFile(text)}));
    auto *preview = qobject_cast<PreviewController *>(root.presentedViewController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->path(), text);
    EXPECT_EQ(preview->kind(), PreviewController::Kind::Text);
}

} // namespace
