// The program behind bench/pdf's rendering comparison:
//   brevane-pdf-render FILE OUT   opens FILE, renders its first page at 96 dpi
//                                 as the PDF viewer's render queue does and
//                                 writes it to OUT as a binary PPM.
// It is built from the viewer's rendering sources alone, so it starts like a
// program of its own rather than one linked with every component.
#include "components/pdfviewer/PdfRenderQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QPdfDocument>

#include <cmath>
#include <cstring>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE OUT.ppm\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QPdfDocument document;
    if (document.load(QString::fromLocal8Bit(argv[1])) != QPdfDocument::Error::None || document.pageCount() == 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    // pdftoppm -r 96 makes the page's size in points times 96/72, rounded up.
    const QSizeF points = document.pagePointSize(0);
    const QSize size(int(std::ceil(points.width() * 96 / 72)), int(std::ceil(points.height() * 96 / 72)));
    // The page as the viewer's render queue makes it, here on the main
    // thread: a worker thread would only add its start-up to the time.
    const QImage image = PdfRenderQueue::renderPage(&document, 0, size);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (image.isNull() || !out.open(QIODevice::WriteOnly))
        return 1;
    // Opaque pixels: premultiplied ARGB is plain RGB here; Qt's converter
    // packs them to RGB bytes a row at a time.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray ppm = QStringLiteral("P6\n%1 %2\n255\n").arg(rgb.width()).arg(rgb.height()).toLatin1();
    const qsizetype header = ppm.size();
    const qsizetype row = qsizetype(rgb.width()) * 3;
    ppm.resize(header + row * rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(ppm.data() + header + row * y, rgb.constScanLine(y), size_t(row));
    return out.write(ppm) == ppm.size() ? 0 : 1;
}
