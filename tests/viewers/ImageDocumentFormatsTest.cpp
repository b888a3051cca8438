// The picture screen saves in place in the picture's own format, so that the
// file's name and its content agree; a format it cannot write is never
// written over: the user is asked, and may save a copy instead.
#include "ImageDocumentTest.h"
#include "PictureFixtures.h"

#include "icloud/RBiCloud.h"
#include "platform/media/PictureReader.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/MetadataQuery.h"

#include "support/HeicFixture.h"
#include "support/MediaFixtures.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

using namespace PictureFixtures;
using platform::AlertController;
using platform::PictureReader;

namespace {

// What the bytes are by their content, whatever the file is called: as
// Qt's readers recognise it, and HEIF (which Qt does not read) by libheif.
QByteArray realFormat(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!format.isEmpty())
        return format;
    const auto *head = reinterpret_cast<const uint8_t *>(bytes.constData());
    return heif_check_filetype(head, int(std::min<qsizetype>(bytes.size(), 64))) == heif_filetype_yes_supported
        ? QByteArray("heif")
        : QByteArray();
}

// A WebP file's first chunk: "VP8 " (lossy), "VP8L" (lossless) or "VP8X" (extended).
QByteArray webpKind(const QByteArray &bytes) { return bytes.mid(12, 4); }

} // namespace

class ImageDocumentFormatsTest : public ImageDocumentTest {
protected:
    QByteArray ffmpegPicture(const QString &name, const QStringList &arguments)
    {
        const QString path = docPath(QStringLiteral("made/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString log;
        EXPECT_TRUE(runFfmpeg(arguments + QStringList{path}, &log)) << log.toStdString();
        return TestHome::readFile(path);
    }
    QByteArray heic(const QImage &picture)
    {
        const QString path = docPath(QStringLiteral("made/picture.heic"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(writeHeic(path, picture));
        return TestHome::readFile(path);
    }
    // The alert that `trigger` brings up over the screen; none when the
    // screen wrote without asking (and may have closed).
    AlertController *askedAfter(ImageDocumentViewController *screen, const std::function<void()> &trigger)
    {
        const QPointer<ImageDocumentViewController> guard(screen);
        trigger();
        waitUntil([&] { return !guard || alertOver(guard) != nullptr; }, 20000);
        return guard ? alertOver(guard) : nullptr;
    }
    static QStringList actionTitles(AlertController *alert)
    {
        QStringList titles;
        for (const platform::AlertAction *action : alert->actions())
            titles << action->title();
        return titles;
    }
};

TEST_F(ImageDocumentFormatsTest, SavingInPlaceKeepsThePicturesFormatOrAsksWhenItCannotBeWritten)
{
    const QImage photo = noisyPhoto(60, 40);
    const QStringList motion{"-f", "lavfi", "-i", "testsrc=s=60x40:r=5:d=1"};
    const struct {
        const char *name;
        QByteArray bytes;
        const char *written; // the format saved in place; null: asked, nothing written
    } cases[] = {
        {"a.png", encode(photo, "png"), "png"},
        {"a.jpg", encode(photo, "jpeg", 90), "jpeg"},
        {"lossy.webp", encode(photo, "webp", 80), "webp"},
        {"lossless.webp", encode(photo, "webp", 100), "webp"},
        {"a.tif", encode(photo, "tiff"), "tiff"},
        {"a.bmp", encode(photo, "bmp"), "bmp"},
        {"a.ico", encode(photo, "ico"), "ico"},
        {"a.heic", heic(photo), "heif"},
        {"still.gif", ffmpegPicture("still.gif", motion + QStringList{"-frames:v", "1"}), nullptr},
        {"moving.gif", ffmpegPicture("moving.gif", motion + QStringList{"-loop", "0"}), nullptr},
        // A misnamed picture: the name's format where it can be written, so
        // that name and content come to agree; else the content's own.
        {"webp named.png", encode(photo, "webp", 80), "png"},
        {"png named.gif", encode(photo, "png"), "png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeFile(QStringLiteral("formats/") + QString::fromUtf8(c.name), c.bytes);
        ImageDocumentViewController *screen = open(path);
        ASSERT_TRUE(screen);
        screen->editor()->rotateClockwise();

        if (c.written) {
            ASSERT_EQ(finishEditing(screen), true);
            const QByteArray saved = TestHome::readFile(path);
            EXPECT_EQ(realFormat(saved), QByteArray(c.written));
            EXPECT_EQ(PictureReader::read(path).size(), QSize(40, 60));
            // A lossless WebP stays lossless, a lossy one lossy.
            if (realFormat(c.bytes) == "webp" && realFormat(saved) == "webp") {
                EXPECT_EQ(webpKind(saved), webpKind(c.bytes));
            }
            EXPECT_EQ(root.presentedViewController(), nullptr);
            continue;
        }

        // Done asks, and Cancel leaves the file exactly as it was.
        AlertController *alert = askedAfter(screen, [screen] { screen->editor()->done(); });
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("Can\u2019t Save in This Format"));
        EXPECT_TRUE(alert->message().contains(QString::fromUtf8(c.name))) << alert->message().toStdString();
        EXPECT_EQ(actionTitles(alert), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Save as Copy")}));
        alert->pressAction(QStringLiteral("Cancel"));
        EXPECT_EQ(TestHome::readFile(path), c.bytes);
        EXPECT_EQ(root.presentedViewController(), screen);

        // Save asks too; a copy is offered as PNG, and the original stays.
        QAbstractButton *saveButton = screen->editor()->barButton(QStringLiteral("Save"));
        alert = askedAfter(screen, [saveButton] { saveButton->click(); });
        ASSERT_TRUE(alert);
        SaveTableViewController *where =
            askWhere(screen, [alert] { alert->pressAction(QStringLiteral("Save as Copy")); });
        ASSERT_TRUE(where);
        const QString copy = where->fullPath();
        EXPECT_TRUE(copy.endsWith(QStringLiteral(" copy.png"))) << copy.toStdString();
        ASSERT_EQ(awaitSave(screen, [where] { where->save(); }), true);
        EXPECT_EQ(scrolledTo.last(), copy);
        EXPECT_EQ(realFormat(TestHome::readFile(copy)), "png");
        EXPECT_EQ(PictureReader::read(copy).size(), QSize(40, 60));
        EXPECT_EQ(TestHome::readFile(path), c.bytes);
        screen->editor()->cancelButton()->click();
        EXPECT_EQ(TestHome::readFile(path), c.bytes);
        EXPECT_EQ(root.presentedViewController(), nullptr);
    }
}

TEST_F(ImageDocumentFormatsTest, CloudPicturesKeepTheirFormatTooOrAreLeftAlone)
{
    RBiCloud *cloud = RBiCloud::sharedCloud();
    cloud->setupiCloudDocumentSyncWithUbiquityContainer();
    platform::CloudDrive::waitForNetworked(10000);
    const QString docs = cloud->ubiquitousDocumentsDirectoryURL().toLocalFile();
    ASSERT_FALSE(docs.isEmpty());
    const QByteArray webp = encode(noisyPhoto(80, 60), "webp", 85);
    const QByteArray gif = ffmpegPicture("cloud.gif", {"-f", "lavfi", "-i", "testsrc=s=80x60:r=5:d=1", "-loop", "0"});
    const QString webpPath = makeFile(docs + QStringLiteral("/cloud.webp"), webp);
    const QString gifPath = makeFile(docs + QStringLiteral("/cloud.gif"), gif);
    const auto openFromCloud = [&](const QString &path) {
        ImageDocumentViewController *screen = nullptr;
        bool answered = false;
        ImageDocumentViewController::openCloudData(QUrl::fromLocalFile(path), TestHome::readFile(path), &root,
                                                   [&](ImageDocumentViewController *opened) {
                                                       answered = true;
                                                       screen = opened;
                                                   });
        EXPECT_TRUE(waitUntil([&] { return answered; }, 20000));
        return screen;
    };

    ImageDocumentViewController *screen = openFromCloud(webpPath);
    ASSERT_TRUE(screen);
    screen->editor()->rotateCounterClockwise();
    ASSERT_EQ(finishEditing(screen), true);
    EXPECT_EQ(realFormat(TestHome::readFile(webpPath)), "webp");
    EXPECT_EQ(PictureReader::read(webpPath).size(), QSize(60, 80));

    screen = openFromCloud(gifPath);
    ASSERT_TRUE(screen);
    screen->editor()->rotateCounterClockwise();
    AlertController *alert = askedAfter(screen, [screen] { screen->editor()->done(); });
    ASSERT_TRUE(alert);
    alert->pressAction(QStringLiteral("Cancel"));
    screen->editor()->cancelButton()->click();
    EXPECT_EQ(TestHome::readFile(gifPath), gif);
    EXPECT_EQ(finished.size(), 1);
    if (cloud->query())
        cloud->query()->stopQuery();
    cloud->removeObserving();
    cloud->clearInfoMap();
}
