// The program behind bench/pdf's rendering comparison:
//   brevane-pdf-render FILE OUT   opens FILE, renders its first page at 96 dpi
//                                 as the PDF viewer's render queue does and
//                                 writes it to OUT as a binary PPM.
// It is built from the viewer's rendering sources alone, so it starts like a
// program of its own rather than one linked with every component.
#include "components/pdfviewer/PdfRenderQueue.h"

#include <QCoreApplication>
#include <QPdfDocument>

#include <cmath>
#include <cstdio>
#include <vector>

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
    if (image.isNull())
        return 1;
    // Opaque pixels: premultiplied ARGB is plain RGB here. Packed to RGB
    // bytes a row at a time into one small buffer, so that no second and
    // third copy of the page is made on the way to the file.
    std::FILE *out = std::fopen(argv[2], "wb");
    if (!out)
        return 1;
    static char buffer[1 << 18];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    std::fprintf(out, "P6\n%d %d\n255\n", image.width(), image.height());
    std::vector<unsigned char> row(size_t(image.width()) * 3);
    bool written = true;
    for (int y = 0; y < image.height() && written; ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        unsigned char *to = row.data();
        for (int x = 0, width = image.width(); x < width; ++x) {
            *to++ = uchar(qRed(pixels[x]));
            *to++ = uchar(qGreen(pixels[x]));
            *to++ = uchar(qBlue(pixels[x]));
        }
        written = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    return std::fclose(out) == 0 && written ? 0 : 1;
}
