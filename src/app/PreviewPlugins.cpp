/*
 * Fills PreviewController's two hooks at start and empties them again at the end. One hook is a
 * factory that makes a PdfPageView for a path, and the other is a lister that turns zip entries
 * into preview entries.
 */
#include "PreviewPlugins.h"

#include "components/pdfviewer/PdfPageView.h"
#include "components/preview/PreviewController.h"
#include "components/zip/ZipArchive.h"

void plugViewersIntoPreview()
{
    PreviewController::setPdfViewFactory(
        [](const QString &path, QWidget *parent, std::function<void(const QString &)> failed) -> QWidget * {
            auto *pages = new PdfPageView(parent);
            // This is connected before openFile, so a failure reported while opening still reaches
            // the callback; the view as context ends the connection with it.
            QObject::connect(pages, &PdfPageView::openFailed, pages, [failed](const QString &error) { failed(error); });
            pages->openFile(path);
            return pages;
        });
    PreviewController::setArchiveLister([](const QString &path, QList<PreviewArchiveEntry> &out) {
        std::vector<brevane::zip::ZipEntry> entries;
        const platform::Error error = brevane::zip::ZipArchive::list(path, entries);
        // Entries already listed are appended even when the listing returns an error.
        for (const auto &e : entries)
            out << PreviewArchiveEntry{QString::fromUtf8(e.rawName), e.uncompressedSize, e.isDirectory(),
                                       e.modificationTime()};
        return error;
    });
}

void unplugViewersFromPreview()
{
    PreviewController::setPdfViewFactory({});
    PreviewController::setArchiveLister({});
}
