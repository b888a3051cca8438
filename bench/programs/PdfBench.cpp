// The program behind bench/pdf.
//   brevane-bench-pdf make FILE PAGES   writes a PDF of PAGES text pages
//   brevane-bench-pdf scroll FILE PAGES scrolls the page view through PAGES
//                                       pages, one frame every 16 ms, and
//                                       prints the main thread's frame times
#include "BenchSupport.h"
#include "components/pdfviewer/PdfPageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using bench::pumpUntil;
using bench::threadCpuMs;

namespace {

int make(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("Benchmark document"));
    QPainter painter(&writer);
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(10);
    QFont heading(QStringLiteral("DejaVu Sans"));
    heading.setPixelSize(22);
    const QString words = QStringLiteral(
        "The quick brown fox jumps over the lazy dog while the river keeps running under the old stone bridge. ");
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(heading);
        painter.drawText(QPoint(60, 80), QStringLiteral("Chapter %1").arg(page + 1));
        painter.setFont(body);
        for (int line = 0; line < 58; ++line)
            painter.drawText(QPoint(60, 120 + line * 12), words.mid((line * 7 + page) % 40, 85));
        painter.drawRect(QRect(60, 830 - 40, 475, 20));
        painter.drawText(QPoint(290, 805), QString::number(page + 1));
    }
    painter.end();
    // The only success check is that the file is not empty.
    return QFile(path).size() > 0 ? 0 : 1;
}

int scroll(const QString &path, int pages)
{
    QPdfDocument document;
    // At least pages + 1 pages are required, because the scroll end is taken from pageRect(pages),
    // the page after the last one scrolled through.
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < pages + 1)
        return 1;
    PdfPageView view;
    view.resize(900, 1000);
    view.setDocument(&document);
    view.show();
    QCoreApplication::processEvents();
    // Settle on the first page before the clock starts.
    for (int i = 0; i < 200 && !view.isPageRendered(0); ++i) {
        QEventLoop wait;
        QTimer::singleShot(5, &wait, &QEventLoop::quit);
        wait.exec();
    }
    QScrollBar *bar = view.verticalScrollBar();
    const int start = bar->value();
    // Converts the page's top from view coordinates to a scroll-bar value by adding the current
    // value.
    const int end = view.pageRect(pages).top() + bar->value() - 12;
    const int frames = pages * 4; // a page every four frames, about 15 pages a second
    std::vector<double> times;
    double worstCpu = 0; // the main thread's own work in its slowest frame
    int blankFrames = 0;
    QElapsedTimer clock;
    for (int frame = 1; frame <= frames; ++frame) {
        clock.start();
        const double cpu0 = threadCpuMs();
        // Scrolls linearly: frame f lands at start + (end - start) * f / frames. The qint64 cast
        // keeps the product from overflowing. For example, a 40000-pixel range over 400 frames
        // moves 100 per frame.
        bar->setValue(start + qint64(end - start) * frame / frames);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        const double wall = clock.nsecsElapsed() / 1e6;
        // The CPU time is recorded only when this frame beats every earlier wall time, so worstCpu
        // belongs to the same frame as worst.
        if (times.empty() || wall > *std::max_element(times.begin(), times.end()))
            worstCpu = threadCpuMs() - cpu0;
        times.push_back(wall);
        const int page = view.currentPage();
        // Counts frames whose current page was still unrendered after painting.
        blankFrames += !view.isPageRendered(page);
        // Sleeps out the rest of the 16 ms slot. A frame that overran starts the next one
        // immediately.
        const qint64 left = 16 - clock.elapsed();
        if (left > 0) {
            QEventLoop wait;
            QTimer::singleShot(int(left), &wait, &QEventLoop::quit);
            wait.exec();
        }
    }
    std::sort(times.begin(), times.end());
    const double worst = times.back();
    const double median = times[times.size() / 2];
    // For 400 frames, the index is 400 * 99 / 100 = 396. The min keeps the index in range for
    // small counts.
    const double p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    std::printf("frames %d worst %.3f worstcpu %.3f median %.3f p99 %.3f blank %d\n", frames, worst, worstCpu, median,
                p99, blankFrames);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if ((command == QLatin1String("make") || command == QLatin1String("scroll")) && argc == 4) {
        // Switches to offscreen only when the caller chose no platform, and it must happen before
        // QApplication is constructed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString file = QString::fromLocal8Bit(argv[2]);
        const int count = QString::fromLocal8Bit(argv[3]).toInt();
        return command == QLatin1String("make") ? make(file, count) : scroll(file, count);
    }
    std::fprintf(stderr, "usage: %s make FILE PAGES | scroll FILE PAGES\n", argv[0]);
    return 2;
}
