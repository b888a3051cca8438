/*
 * Drives the preview controller with the PDF page view and the zip engine plugged in. Each test
 * builds files in the documents folder, lets the controller pick a kind from their content, and
 * checks the view it presents: a scaled picture, a zip entry list, PDF pages, or the file-info
 * fallback for damaged, unknown or unplugged content. SetUp plugs the viewers in after the base
 * screen is ready, and TearDown unplugs them before it goes, so every test starts with the same
 * wiring. The last test checks that Escape and the Done button both reach the done handler.
 */
#include "PdfFixtures.h"
#include "PreviewPlugins.h"
#include "UiTestSupport.h"

#include "components/pdfviewer/PdfPageView.h"
#include "components/preview/ArchivePreviewView.h"
#include "components/preview/FileInfoPreviewView.h"
#include "components/preview/PicturePreviewView.h"
#include "components/preview/PreviewController.h"
#include "components/zip/ZipArchive.h"

#include "platform/foundation/Plist.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QtEndian>

#include <zlib.h>

using Kind = PreviewController::Kind;

namespace {
// Encodes the picture as PNG bytes in memory.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A real PNG whose header claims `width` x `height` (with a valid checksum),
// as a decompression bomb would.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // An 8 x 8 grey image keeps the real pixel data tiny while its header is rewritten to claim
    // far more.
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray png = pngBytes(small);
    // Signature (8), chunk length (4), "IHDR" (4), then width and height.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes starting at offset 12. It
    // is stored right after them at 12 + 17 = 29, so a refusal has to come from the claimed size
    // rather than from a bad checksum.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17));
    qToBigEndian(crc, png.data() + 29);
    return png;
}
} // namespace

class PreviewTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Viewers are plugged in after the base set-up and unplugged before the base tear-down, in
        // mirrored order.
        plugViewersIntoPreview();
    }
    void TearDown() override
    {
        unplugViewersFromPreview();
        ScreenTest::TearDown();
    }
    RecordingScreen root;
};

TEST_F(PreviewTest, EachFileGoesToTheViewItsContentAsks)
{
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    makeFolder(QString());
    const QString pdf = docPath(QStringLiteral("doc.pdf"));
    ASSERT_TRUE(writeTestPdf(pdf, 1));
    const QString binaryPlist = docPath(QStringLiteral("b.plist"));
    ASSERT_FALSE(platform::Plist::writeFile(binaryPlist, QVariantMap{{QStringLiteral("a"), 1}},
                                            platform::Plist::Format::Binary)
                     .isError());
    const QString archive = docPath(QStringLiteral("a.zip"));
    makeFile(QStringLiteral("in/x.txt"), "x");
    ASSERT_FALSE(brevane::zip::ZipArchive::create({docPath(QStringLiteral("in"))}, archive).isError());
    struct Case {
        QString path;
        Kind kind;
    };
    // Names and contents are crossed on purpose. A picture and a PDF without extensions are still
    // recognised by content, and an XML plist reads as text while a binary one is a property list.
    // An MP3 tag header, binary junk and a folder all fall to Other.
    const QList<Case> cases{
        {makeFile(QStringLiteral("notes.txt"), "hello\n"), Kind::Text},
        {makeFile(QStringLiteral("main.cpp"), "int main() {}\n"), Kind::Text},
        {makeFile(QStringLiteral("README"), "no extension, plain words\n"), Kind::Text},
        {makeFile(QStringLiteral("empty.txt"), ""), Kind::Text},
        {makeFile(QStringLiteral("x.plist"), "<?xml version=\"1.0\"?><plist><dict/></plist>"), Kind::Text},
        {binaryPlist, Kind::PropertyList},
        {makeFile(QStringLiteral("red.png"), pngBytes(red)), Kind::Picture},
        {makeFile(QStringLiteral("red picture"), pngBytes(red)), Kind::Picture},
        {pdf, Kind::Pdf},
        {makeFile(QStringLiteral("pdf without extension"), readFile(pdf)), Kind::Pdf},
        {archive, Kind::Archive},
        {makeFile(QStringLiteral("song.mp3"), QByteArray("ID3\x03\0\0\0\0\0\0", 10)), Kind::Other},
        {makeFile(QStringLiteral("data.bin"), QByteArray("\x01\x02\0\0\xff\xfe\0junk", 11)), Kind::Other},
        {makeFolder(QStringLiteral("folder")), Kind::Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PreviewController::kindOfFile(c.path), c.kind) << c.path.toStdString();
}

TEST_F(PreviewTest, APictureIsShownScaledToFitAndAClaimedHugeOneIsRefused)
{
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString path = makeFile(QStringLiteral("wide.png"), pngBytes(picture));
    showRoot(&root);
    auto *preview = new PreviewController(path);
    ASSERT_TRUE(root.present(preview, false));
    auto *view = qobject_cast<PicturePreviewView *>(preview->contentView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ(view->image().size(), QSize(800, 400));
    const QRect shown = view->pictureRect();
    EXPECT_TRUE(view->rect().contains(shown));
    // The 800-pixel picture is wider than the window, so it is scaled down to the full width and
    // keeps its 2:1 ratio within 0.02.
    EXPECT_EQ(shown.width(), view->width()); // the window is narrower than the picture
    EXPECT_NEAR(double(shown.width()) / shown.height(), 2.0, 0.02);
    const QImage shot = view->grab().toImage();
    // The grabbed pixel at the centre of the drawn rectangle must be the picture's blue, not the
    // background.
    EXPECT_EQ(QColor(shot.pixel(shown.center())), QColor(Qt::blue));
    root.dismiss(false);

    struct Bad {
        const char *name;
        QByteArray bytes;
        const char *words;
    };
    // A PNG signature and its header chunk take 8 + 25 = 33 bytes. Keeping 60 bytes leaves a valid
    // header and cuts the file inside its later data.
    for (const Bad &bad : {Bad{"claims 60000 x 60000", pngClaiming(60000, 60000), "too large"},
                           Bad{"cut short", pngBytes(picture).left(60), "could not be shown"}}) {
        SCOPED_TRACE(bad.name);
        PicturePreviewView view;
        view.openFile(makeFile(QStringLiteral("bad.png"), bad.bytes));
        ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
        EXPECT_TRUE(view.image().isNull());
        EXPECT_TRUE(view.errorText().contains(QLatin1String(bad.words))) << view.errorText().toStdString();
    }
}

TEST_F(PreviewTest, AZipArchiveListsItsEntriesWithTheirSizes)
{
    makeFile(QStringLiteral("pack/readme.txt"), QByteArray(1200, 'r'));
    makeFile(QStringLiteral("pack/sub/data.csv"), QByteArray(50, 'd'));
    const QString archive = docPath(QStringLiteral("pack.zip"));
    // Entries are stored relative to the folder, so names start at readme.txt rather than pack/.
    ASSERT_FALSE(brevane::zip::ZipArchive::createFromFolderContents(docPath(QStringLiteral("pack")), archive)
                     .isError());
    PreviewController preview(archive);
    ASSERT_EQ(preview.kind(), Kind::Archive);
    auto *view = qobject_cast<ArchivePreviewView *>(preview.contentView());
    ASSERT_TRUE(view);
    QMap<QString, qulonglong> sizes;
    for (int i = 0; i < view->entryList()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = view->entryList()->topLevelItem(i);
        // Column 0 holds the entry name, and column 1 keeps the exact size as user data, apart
        // from how it is displayed.
        sizes.insert(item->text(0), item->data(1, Qt::UserRole).toULongLong());
    }
    EXPECT_EQ(sizes.value(QStringLiteral("readme.txt")), 1200u);
    EXPECT_EQ(sizes.value(QStringLiteral("sub/data.csv")), 50u);
    EXPECT_TRUE(sizes.contains(QStringLiteral("sub/")));
    // Two files and the sub/ folder entry make three items.
    EXPECT_TRUE(view->summary().startsWith(QStringLiteral("3 items"))) << view->summary().toStdString();

    // Not a zip after all: described, with the reason.
    PreviewController fake(makeFile(QStringLiteral("fake.zip"), "PK\x03\x04 and then nothing"));
    // The bytes start like a zip but hold nothing more, so the controller falls back to the
    // file-info view with a non-empty note giving the reason.
    EXPECT_EQ(fake.contentView()->objectName(), QStringLiteral("previewFileInfo"));
    EXPECT_FALSE(fake.contentView()->findChild<QLabel *>(QStringLiteral("previewFileNote"))->text().isEmpty());
}

TEST_F(PreviewTest, APdfShowsInThePageViewAndADamagedOneIsDescribed)
{
    makeFolder(QString());
    const QString path = docPath(QStringLiteral("three.pdf"));
    ASSERT_TRUE(writeTestPdf(path, 3));
    showRoot(&root);
    auto *preview = new PreviewController(path);
    ASSERT_TRUE(root.present(preview, false));
    auto *pages = qobject_cast<PdfPageView *>(preview->contentView());
    ASSERT_TRUE(pages);
    // Checked and loaded in the background.
    EXPECT_TRUE(waitUntil([&] { return pages->pageCount() == 3; }, 20000));
    // Rendering the first page follows loading, so it is waited for separately.
    EXPECT_TRUE(waitUntil([&] { return pages->isPageRendered(0); }));
    root.dismiss(false);

    // Only the first 20 bytes are kept. The page view is swapped for the file-info view once the
    // background check fails, hence the wait.
    PreviewController damaged(makeFile(QStringLiteral("damaged.pdf"), readFile(path).left(20)));
    EXPECT_TRUE(
        waitUntil([&] { return damaged.contentView()->objectName() == QStringLiteral("previewFileInfo"); }, 20000));
    EXPECT_TRUE(damaged.contentView()->findChild<QLabel *>(QStringLiteral("previewFileNote"))->text().contains(
        QLatin1String("damaged")));

    // With no page view plugged in, a PDF is described.
    unplugViewersFromPreview();
    // The kind is still decided from content as Pdf; only the view changes when no page view is
    // plugged in.
    PreviewController unplugged(path);
    EXPECT_EQ(unplugged.kind(), Kind::Pdf);
    EXPECT_EQ(unplugged.contentView()->objectName(), QStringLiteral("previewFileInfo"));
}

TEST_F(PreviewTest, DoneCallsBackAndOtherFilesAreDescribed)
{
    // 3000 zero bytes carry no recognisable content, so the file is described, with its size
    // formatted by the locale as the check below expects.
    const QString path = makeFile(QStringLiteral("tune.mp3"), QByteArray(3000, '\0'));
    showRoot(&root);
    auto *preview = new PreviewController(path);
    // The guard turns null once the controller is deleted, which happens some time after
    // dismissal, so the end of the test waits for it.
    QPointer<PreviewController> guard(preview);
    int done = 0;
    preview->setDoneHandler([&](PreviewController *p) {
        ++done;
        p->dismiss(false);
    });
    ASSERT_TRUE(root.present(preview, false));
    auto *info = qobject_cast<FileInfoPreviewView *>(preview->contentView());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->findChild<QLabel *>(QStringLiteral("previewFileName"))->text(), QStringLiteral("tune.mp3"));
    EXPECT_TRUE(info->detailText().contains(QLocale().formattedDataSize(3000))) << info->detailText().toStdString();
    EXPECT_TRUE(info->detailText().contains(QStringLiteral("Modified")));
    EXPECT_EQ(info->mimeType(), QStringLiteral("audio/mpeg"));

    // Escape is sent to the focused widget, so focus must already be inside the preview's view for
    // the key to reach the preview.
    ASSERT_TRUE(QApplication::focusWidget() && preview->view()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The handler runs once and dismisses the controller itself, leaving nothing presented.
    EXPECT_EQ(done, 1);
    ASSERT_FALSE(root.presentedViewController());
    preview = new PreviewController(path);
    // The guard now tracks the second controller.
    guard = preview;
    preview->setDoneHandler([&](PreviewController *p) {
        ++done;
        p->dismiss(false);
    });
    ASSERT_TRUE(root.present(preview, false));
    // The Done button inside the preview's own view must reach the same handler.
    QTest::mouseClick(preview->view()->findChild<QToolButton *>(QStringLiteral("previewDoneButton")), Qt::LeftButton);
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(root.presentedViewController());
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
}
