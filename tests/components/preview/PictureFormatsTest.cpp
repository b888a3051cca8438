// The preview and the picture editor open the same pictures and refuse the
// same ones: every format the reader names, animations, and hostile files.
#include "UiTestSupport.h"
#include "support/MediaFixtures.h"

#include "components/imageeditor/ImageSource.h"
#include "components/preview/PicturePreviewView.h"
#include "components/preview/PreviewController.h"
#include "platform/media/PictureAnimation.h"
#include "platform/media/PictureReader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

using platform::PictureReader;

namespace {

QImage stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x / 4) % 2 ? qRgb(200, 30, 30) : qRgb(30, 30, 200));
    return image;
}

QByteArray written(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return data;
}

// The smallest GIF: one 1 x 1 frame shown for 10 ms.
const QByteArray gifFrame = QByteArray("!\xf9\x04\x00\x01\x00\x00\x00", 8) +
    QByteArray(",\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) + QByteArray("\x02\x02\x44\x01\x00", 5);

// A GIF of `frames` frames on a screen of `w` x `h`, looping forever.
QByteArray gif(int frames, quint16 w = 1, quint16 h = 1)
{
    QByteArray data = "GIF89a";
    char size[4];
    qToLittleEndian(w, size);
    qToLittleEndian(h, size + 2);
    data += QByteArray(size, 4) + QByteArray("\x80\x00\x00", 3) + QByteArray("\xff\xff\xff\x00\x00\x00", 6);
    data += QByteArray("!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i)
        data += gifFrame;
    return data + ";";
}

// A TIFF whose header declares `w` x `h` grey pixels and holds none.
QByteArray tiffDeclaring(quint32 w, quint32 h)
{
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    const Entry entries[] = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1},    {262, 3, 1, 1},
                             {273, 4, 1, 8}, {277, 3, 1, 1}, {278, 4, 1, h}, {279, 4, 1, w * h}};
    QByteArray data("II*\0\x08\0\0\0", 8);
    char word[4];
    qToLittleEndian(quint16(std::size(entries)), word);
    data += QByteArray(word, 2);
    for (const Entry &e : entries) {
        char raw[12];
        qToLittleEndian(e.tag, raw);
        qToLittleEndian(e.type, raw + 2);
        qToLittleEndian(e.count, raw + 4);
        if (e.type == 3) {
            qToLittleEndian(quint16(e.value), raw + 8);
            qToLittleEndian(quint16(0), raw + 10);
        } else {
            qToLittleEndian(e.value, raw + 8);
        }
        data += QByteArray(raw, 12);
    }
    return data + QByteArray(4, '\0');
}

struct Opened {
    bool shown = false;
    bool animated = false;
    QString why;
};

} // namespace

class PictureFormatsTest : public ScreenTest {
protected:
    QByteArray ffmpegPicture(const QString &name, const QStringList &arguments)
    {
        QDir().mkpath(documents());
        const QString path = docPath(QStringLiteral("made-") + name);
        QString log;
        EXPECT_TRUE(runFfmpeg(arguments + QStringList{path}, &log)) << log.toStdString();
        return readFile(path);
    }
    Opened inPreview(const QString &path)
    {
        PicturePreviewView view;
        view.openFile(path);
        EXPECT_TRUE(waitUntil([&] { return !view.isLoading(); }, 20000));
        return {!view.image().isNull(), view.animation() != nullptr, view.errorText()};
    }
    Opened inEditor(const QString &path)
    {
        const auto source = ImageSource::load(path, QSize(500, 500));
        EXPECT_TRUE(waitUntil([&] { return source->status() != ImageSource::Status::Loading; }, 20000));
        return {source->status() == ImageSource::Status::Ready && !source->preview().isNull(), source->isAnimated(),
                source->error().description};
    }
};

TEST_F(PictureFormatsTest, ThePreviewAndTheEditorOpenTheSamePictures)
{
    const QImage picture = stripes(64, 48);
    const QByteArray webp = written(picture, "webp");
    const QByteArray tiff = written(picture, "tiff");
    const QStringList motion{"-f", "lavfi", "-i", "testsrc=s=48x32:r=5:d=1"};
    const struct {
        const char *name;
        QByteArray bytes;
        bool opens;
        bool animated;
    } cases[] = {
        {"a.png", written(picture, "png"), true, false},
        {"a.jpg", written(picture, "jpeg"), true, false},
        {"a.bmp", written(picture, "bmp"), true, false},
        {"a.ico", written(stripes(32, 32), "ico"), true, false},
        {"a.webp", webp, true, false},
        {"a.tiff", tiff, true, false},
        {"still.gif", ffmpegPicture("still.gif", motion + QStringList{"-frames:v", "1"}), true, false},
        {"moving.gif", ffmpegPicture("moving.gif", motion + QStringList{"-loop", "0"}), true, true},
        {"moving.webp", ffmpegPicture("moving.webp", motion + QStringList{"-c:v", "libwebp_anim", "-loop", "0"}), true,
         true},
        {"ten thousand frames.gif", gif(10000), true, true},
        {"png named.jpg", written(picture, "png"), true, false}, // the content decides
        // Hostile and broken files: refused alike, with a reason.
        {"cut.webp", webp.left(webp.size() / 2), false, false},
        {"cut.tiff", tiff.left(tiff.size() / 2), false, false},
        {"screen of 30000 x 30000.gif", gif(1, 30000, 30000), false, false},
        {"30000 x 30000.tiff", tiffDeclaring(30000, 30000), false, false},
        {"empty.png", {}, false, false},
        {"words.png", "just some words\n", false, false},
        {"header only.webp", webp.left(12), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeFile(QString::fromUtf8(c.name), c.bytes);
        EXPECT_EQ(PreviewController::kindOfFile(path), PreviewController::Kind::Picture);
        const Opened preview = inPreview(path);
        const Opened editor = inEditor(path);
        EXPECT_EQ(preview.shown, c.opens) << preview.why.toStdString();
        EXPECT_EQ(editor.shown, c.opens) << editor.why.toStdString();
        EXPECT_EQ(preview.animated, c.animated);
        EXPECT_EQ(editor.animated, c.animated);
        if (!c.opens) {
            EXPECT_TRUE(preview.why.contains(QString::fromUtf8(c.name))) << preview.why.toStdString();
            EXPECT_TRUE(editor.why.contains(QString::fromUtf8(c.name))) << editor.why.toStdString();
        }
    }
    // Pictures by content, in the table's formats only: a drawing in XML is
    // a text to the preview and nothing to the editor.
    const QString svg = makeFile(QStringLiteral("drawing.svg"),
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>\n");
    EXPECT_EQ(PreviewController::kindOfFile(svg), PreviewController::Kind::Text);
    EXPECT_FALSE(inEditor(svg).shown);
    EXPECT_EQ(PreviewController::kindOfFile(makeFile(QStringLiteral("no name"), written(picture, "webp"))),
              PreviewController::Kind::Picture);
}

TEST_F(PictureFormatsTest, AnimationsPlayFrameAfterFrameWithoutHoldingThemAll)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    for (const Case &c :
         {Case{"moving.gif", ffmpegPicture("m.gif", {"-f", "lavfi", "-i", "testsrc=s=48x32:r=10:d=1", "-loop", "0"})},
          Case{"moving.webp",
               ffmpegPicture("m.webp",
                             {"-f", "lavfi", "-i", "testsrc=s=48x32:r=10:d=1", "-c:v", "libwebp_anim", "-loop", "0"})},
          Case{"ten thousand frames.gif", gif(10000)}}) {
        SCOPED_TRACE(c.name);
        const QString path = makeFile(QString::fromUtf8(c.name), c.bytes);
        auto view = std::make_unique<PicturePreviewView>();
        view->resize(400, 300);
        view->openFile(path);
        ASSERT_TRUE(waitUntil([&] { return view->animation() != nullptr; }, 20000)) << view->errorText().toStdString();
        QList<QImage> frames;
        QObject::connect(view->animation(), &platform::PictureAnimation::frameChanged,
                         [&frames](const QImage &frame) { frames << frame; });
        EXPECT_TRUE(waitUntil([&] { return frames.size() >= 4; }, 10000));
        EXPECT_TRUE(view->animation()->isRunning());
        EXPECT_TRUE(view->image() == frames.last());
        if (c.bytes.size() > 100000) {
            for (const QImage &frame : frames)
                EXPECT_EQ(frame.size(), QSize(1, 1));
        } else {
            // The test pattern's counter moves: the frames differ.
            EXPECT_TRUE(frames.first() != frames.at(1));
        }
    }
}
