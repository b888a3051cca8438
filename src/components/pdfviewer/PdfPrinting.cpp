/*
 * Prints a span of the document's pages onto a QPrinter, one rendered image per page. The
 * printer's 1-based page range becomes a clamped 0-based span. Each page is rendered by
 * PdfRenderQueue at a resolution capped at kMaxPrintDpi, then drawn scaled into a rectangle fitted
 * and centred in the printable area. The cancel flag is read before each page, and a set flag
 * aborts the job.
 */
#include "PdfPrinting.h"

#include "PdfRenderQueue.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>

#include <algorithm>

using platform::Error;

namespace {
constexpr int kMaxPrintDpi = 300;

Error printError(const QString &text) { return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, text); }
} // namespace

Error PdfPrinting::printDocument(QPdfDocument *document, QPrinter *printer, const std::atomic<bool> *cancel,
                                 const PdfFormFields *forms)
{
    if (!document || document->status() != QPdfDocument::Status::Ready || document->pageCount() == 0)
        return printError(QCoreApplication::translate("PdfPrinting", "There is no document to print."));
    int first = 0;
    int last = document->pageCount() - 1;
    // fromPage() of 0 means no range was chosen. For a range of 3 to 5 in a 10-page document,
    // first is 2 and last is 4; a toPage() of 0 runs to the last page, and values past the end are
    // clamped.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        first = std::clamp(printer->fromPage() - 1, 0, last);
        last = std::clamp(printer->toPage() > 0 ? printer->toPage() - 1 : last, first, last);
    }
    QPainter painter;
    if (!painter.begin(printer))
        return printError(QCoreApplication::translate("PdfPrinting", "The printer could not be started."));
    const int dpi = std::min(printer->resolution(), kMaxPrintDpi);
    // On a 600 dpi printer, dpi is 300 and deviceScale is 2, so pages are rendered at half the
    // device's pixels and scaled back up when drawn.
    const qreal deviceScale = qreal(printer->resolution()) / dpi;
    for (int page = first; page <= last; ++page) {
        if (cancel && cancel->load()) {
            printer->abort();
            painter.end();
            return Error::cancelled();
        }
        if (page > first && !printer->newPage()) {
            painter.end();
            return printError(QCoreApplication::translate("PdfPrinting", "The printer refused a new page."));
        }
        const QRect area = painter.viewport();
        const QSizeF points = document->pagePointSize(page);
        // Points at 72 per inch become printer pixels, then are scaled to fit the viewport with
        // the aspect ratio kept. For example, a 595×842 point page at 600 dpi is about 4958×7017
        // pixels before fitting.
        const QSize fitted = (points * printer->resolution() / 72.0).scaled(area.size(), Qt::KeepAspectRatio).toSize();
        // Dividing by deviceScale gives the capped render size; the 1×1 floor keeps the render
        // from getting an empty size on a tiny area.
        const QSize renderSize = (QSizeF(fitted) / deviceScale).toSize().expandedTo(QSize(1, 1));
        const QImage image = PdfRenderQueue::renderPage(document, page, renderSize, forms);
        const QRect target(area.x() + (area.width() - fitted.width()) / 2,
                           area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.drawImage(target, image);
    }
    painter.end();
    return {};
}
