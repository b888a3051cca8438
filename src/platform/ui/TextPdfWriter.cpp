#include "TextPdfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace platform {

namespace {

// Device units per point: fine enough that glyph metrics are not rounded.
constexpr int Resolution = 1200;
constexpr double Scale = Resolution / 72.0;

} // namespace

int TextPdfWriter::write(const QTextDocument &document, QIODevice *device, Error *error)
{
    if (!device || !device->isWritable()) {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("Nothing to write to."));
        return 0;
    }
    QPdfWriter writer(device);
    writer.setResolution(Resolution);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(PageWidth, PageHeight), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setCreator(QStringLiteral("Text"));

    // The text plus four line breaks, laid out for the frame of a page.
    std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setUndoRedoEnabled(false);
    QTextCursor end(copy.get());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\n\n\n\n"));
    copy->documentLayout()->setPaintDevice(&writer);
    copy->setDocumentMargin(0);
    const QSizeF frame((PageWidth - 2 * Margin) * Scale, (PageHeight - 2 * Margin) * Scale);
    copy->setPageSize(frame);
    const int pages = std::max(1, copy->pageCount());

    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                                 QStringLiteral("The PDF could not be started."));
        return 0;
    }
    QFont labelFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    labelFont.setPointSizeF(LabelPointSize);
    const QRectF labelBand(0, (PageHeight - Margin) * Scale, PageWidth * Scale, Margin * Scale);
    QAbstractTextDocumentLayout::PaintContext context;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.save();
        painter.setFont(labelFont);
        painter.drawText(labelBand, Qt::AlignCenter, QStringLiteral("Page %1").arg(page + 1));
        painter.restore();

        // The slice of the laid-out text that falls on this page.
        const QRectF slice(0, page * frame.height(), frame.width(), frame.height());
        painter.save();
        painter.translate(Margin * Scale, Margin * Scale - slice.top());
        painter.setClipRect(slice);
        context.clip = slice;
        copy->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return pages;
}

int TextPdfWriter::writeFile(const QTextDocument &document, const QString &path, Error *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileWriteNoPermission, file.errorString());
        return 0;
    }
    const int pages = write(document, &file, error);
    if (pages == 0) {
        file.cancelWriting();
        return 0;
    }
    if (!file.commit()) {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileWriteUnknown, file.errorString());
        return 0;
    }
    return pages;
}

} // namespace platform
