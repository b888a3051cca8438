#include "UiTestSupport.h"

#include "components/preview/DesktopApplications.h"
#include "components/preview/FileInfoPreviewView.h"
#include "components/preview/PreviewController.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A desktop of our own, in place before main() runs: the registry is read
// once. Its one application records the path it was started with.
struct FakeDesktop {
    QTemporaryDir dir;
    QString record;
    FakeDesktop()
    {
        record = dir.filePath(QStringLiteral("opened.txt"));
        const QString script = dir.filePath(QStringLiteral("record.sh"));
        QFile s(script);
        s.open(QIODevice::WriteOnly);
        // The argument is written to a .part file and then renamed, so the record appears only
        // once complete and a waiting test never reads half a path. Quoting "$1" keeps a path with
        // spaces or brackets as one argument.
        s.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + record.toUtf8() + ".part\" && mv \"" + record.toUtf8() +
                ".part\" \"" + record.toUtf8() + "\"\n");
        s.close();
        // Without the owner's execute bit, the entry's command could not be started.
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(dir.filePath(QStringLiteral("share/applications")));
        QFile entry(dir.filePath(QStringLiteral("share/applications/brevane-test-recorder.desktop")));
        entry.open(QIODevice::WriteOnly);
        // The %f code hands the command a single file path. The entry claims octet-stream as well
        // as the fixture type, so it is also offered for files described only as octet-stream,
        // like the one in the first test.
        entry.write("[Desktop Entry]\nType=Application\nName=Test Recorder\nExec=" + script.toUtf8() +
                    " %f\nMimeType=application/x-brevane-fixture;application/octet-stream;\n");
        entry.close();
        // The index of types to entries that update-desktop-database writes;
        // the registry answers type queries from it.
        QFile cache(dir.filePath(QStringLiteral("share/applications/mimeinfo.cache")));
        cache.open(QIODevice::WriteOnly);
        cache.write("[MIME Cache]\napplication/x-brevane-fixture=brevane-test-recorder.desktop;\n"
                    "application/octet-stream=brevane-test-recorder.desktop;\n");
        cache.close();
        // The temporary share folder goes in front of the system folders. When XDG_DATA_DIRS is
        // unset, the XDG base-directory defaults are kept behind it.
        const QByteArray system = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS") ? QByteArray("/usr/local/share:/usr/share")
                                                                               : qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("share")).toUtf8() + ':' + system);
        // The user's data folder is moved into the temporary directory, so the user's own
        // application entries stay out of the lookup.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
    }
};
FakeDesktop g_desktop;
} // namespace

class PreviewOpenWithTest : public ScreenTest {
protected:
    RecordingScreen root;
};

TEST_F(PreviewOpenWithTest, OpenWithListsTheDesktopsApplicationsForTheTypeAndStartsTheChosenOne)
{
    const QString id = QStringLiteral("brevane-test-recorder.desktop");
    const auto apps = DesktopApplications::forMimeType(QStringLiteral("application/x-brevane-fixture"));
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps.first().id, id);
    EXPECT_EQ(apps.first().name, QStringLiteral("Test Recorder"));

    // The name has spaces and brackets and the content is a few binary bytes. The file is
    // therefore described rather than shown, and its path must survive the launch intact.
    const QString path = makeFile(QStringLiteral("odd name (1).bvfixture"), QByteArray("\x01\x02\0\x03", 4));
    showRoot(&root);
    auto *preview = new PreviewController(path);
    ASSERT_EQ(preview->kind(), PreviewController::Kind::Other);
    ASSERT_TRUE(root.present(preview, false));
    auto *info = qobject_cast<FileInfoPreviewView *>(preview->contentView());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mimeType(), QStringLiteral("application/octet-stream"));
    // Each application button is named openWith: followed by the desktop entry id, so the test can
    // find it without depending on its label.
    auto *button = info->findChild<QPushButton *>(QStringLiteral("openWith:") + id);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Test Recorder"));
    QTest::mouseClick(button, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([] { return QFile::exists(g_desktop.record); }, 10000));
    // The record must hold the exact path, byte for byte.
    EXPECT_EQ(readFile(g_desktop.record), path.toUtf8());
    EXPECT_TRUE(info->statusText().contains(QStringLiteral("Test Recorder")));
    root.dismiss(false);
}

TEST_F(PreviewOpenWithTest, LaunchingAnUnknownApplicationOrAMissingFileSaysWhy)
{
    const QString path = makeFile(QStringLiteral("x.bvfixture"), "x");
    EXPECT_TRUE(DesktopApplications::launch(QStringLiteral("no-such-app.desktop"), path)
                    .description.contains(QLatin1String("not installed")));
    EXPECT_TRUE(DesktopApplications::launch(QStringLiteral("brevane-test-recorder.desktop"), docPath("gone.txt"))
                    .description.contains(QLatin1String("doesn't exist")));
    EXPECT_FALSE(QFile::exists(g_desktop.record + QStringLiteral(".never")));
}
