// The program behind bench/picture. Modes:
//   make W H FILE      writes a photo-like JPEG of W x H pixels (quality 90)
//   first-frame FILE   opens FILE in the picture screen; prints the seconds
//                      until the editor has painted its first frame
//   resave FILE        opens FILE, crops it to the middle three quarters of
//                      each side, then times "Done" until the file is
//                      written in place (with the JPEG size goal); prints the
//                      seconds, the quality chosen and the size, and writes the
//                      cropped pixels to FILE.crop.ppm for a reference encoder
//   memory FILE        opens FILE, crops, turns and draws, saves in place, and
//                      prints the peak resident memory (VmHWM) and the pixels
#include "components/imageeditor/ImageCanvas.h"
#include "components/imageeditor/ImageEditorViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "viewers/ImageDocumentViewController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

int makePicture(int w, int h, const QString &file)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(random.bounded(24));
            const int ring = ((x / 97) ^ (y / 61)) & 1 ? 40 : 0;
            line[x] = qRgb((x * 220 / w + n) & 0xff, (y * 200 / h + ring + n / 2) & 0xff, (90 + ring + n) & 0xff);
        }
    }
    QImageWriter writer(file, "jpeg");
    writer.setQuality(90);
    return writer.write(image) ? 0 : 1;
}

qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// A screen to present from.
class Root : public platform::ViewController {};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && QByteArray(argv[1]) == "make")
        return makePicture(atoi(argv[2]), atoi(argv[3]), QString::fromLocal8Bit(argv[4]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s make W H FILE | first-frame FILE | resave FILE | memory FILE\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Application::shared().setAnimationsEnabled(false);
    const QByteArray mode = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);
    QTextStream out(stdout);

    platform::Window window;
    window.resize(1280, 800);
    Root root;
    window.setRootViewController(&root);
    window.makeKeyAndVisible();
    QCoreApplication::processEvents();

    // The running app has its fonts and styles loaded before a picture is
    // opened: show a small picture once so that the timing below does not
    // pay for them.
    {
        QImage small(64, 64, QImage::Format_RGB32);
        small.fill(Qt::gray);
        auto *warm = new ImageDocumentViewController(small);
        root.present(warm, false);
        warm->editor()->canvas()->repaint();
        root.dismiss(false);
        QCoreApplication::processEvents();
    }

    QElapsedTimer timer;
    timer.start();
    // Opened on a worker: the screen arrives once its preview is decoded.
    ImageDocumentViewController *screen = nullptr;
    bool answered = false;
    ImageDocumentViewController::openFile(file, &root, [&](ImageDocumentViewController *opened) {
        screen = opened;
        answered = true;
    });
    QDeadlineTimer limit(120000);
    while (!answered && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!screen || !screen->editor())
        return 1;
    ImageEditorViewController *editor = screen->editor();
    if (mode == "first-frame") {
        editor->canvas()->repaint();
        out << "first-frame " << timer.nsecsElapsed() / 1e9 << " seconds\n";
        out.flush();
        std::_Exit(0); // the full decode still running is not part of the first frame
    }

    const QSize size = editor->source()->size();
    editor->source()->full(); // decoded; the timings below are the save's own
    const QRect middle(size.width() / 8, size.height() / 8, size.width() * 3 / 4, size.height() * 3 / 4);
    editor->crop(middle);
    if (mode == "memory") {
        editor->rotateClockwise();
        editor->addStroke(QPolygonF{QPointF(10, 10), QPointF(middle.height() / 2.0, middle.width() / 2.0)}, Qt::red, 20);
    }
    QImage cropped;
    if (mode == "resave")
        cropped = editor->renderedImage();
    std::optional<bool> saved;
    int quality = -1;
    QString error;
    // A successful save dismisses the screen, which may then go: read it here.
    QObject::connect(screen, &ImageDocumentViewController::saveFinished, screen,
                     [&saved, &quality, &error, screen](bool ok) {
                         saved = ok;
                         quality = screen->lastQuality();
                         error = screen->lastError().description;
                     });
    timer.restart();
    editor->done();
    platform::RunLoop::runMainUntil([&] { return saved.has_value(); }, 600);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (saved != true) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
        return 1;
    }
    if (mode == "resave") {
        out << "resave " << seconds << " seconds quality " << quality << " size "
            << QFile(file).size() << "\n";
        QImageWriter ppm(file + QStringLiteral(".crop.ppm"), "ppm");
        if (!ppm.write(cropped.convertToFormat(QImage::Format_RGB888)))
            return 1;
    } else if (mode == "memory") {
        out << "memory " << peakResidentBytes() << " bytes pixels " << qint64(size.width()) * size.height() << "\n";
    }
    return 0;
}
