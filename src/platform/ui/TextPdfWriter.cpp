#include "TextPdfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>

#include <algorithm>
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

    // The text plus four line breaks, laid out once at the frame's width.
    std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setUndoRedoEnabled(false);
    QTextCursor end(copy.get());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\n\n\n\n"));
    copy->documentLayout()->setPaintDevice(&writer);
    copy->setDocumentMargin(0);
    const double frameWidth = (PageWidth - 2 * Margin) * Scale;
    const double frameHeight = (PageHeight - 2 * Margin) * Scale;
    copy->setTextWidth(frameWidth);
    copy->documentLayout()->documentSize(); // lays everything out

    // Lines go on a page while they fit; the first line that does not starts
    // the next page, so no line is cut or drawn twice. Lines of table cells
    // side by side interleave, so they are taken in order of their tops.
    struct Line {
        QTextLayout *layout;
        int index;
        QPointF origin; // where the block's layout stands in the document
        double top;
        double bottom;
    };
    QList<Line> lines;
    QAbstractTextDocumentLayout *documentLayout = copy->documentLayout();
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        // A block in a table cell is laid out relative to its cell.
        const QPointF origin = documentLayout->blockBoundingRect(block).topLeft() - layout->boundingRect().topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append({layout, i, origin, origin.y() + line.y(), origin.y() + line.y() + line.height()});
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.top < b.top; });
    QList<double> pageTops{0};
    QList<QList<Line>> pages(1);
    for (const Line &line : std::as_const(lines)) {
        if (line.bottom - pageTops.last() > frameHeight + 0.01 && !pages.last().isEmpty() &&
            line.top > pageTops.last()) {
            pageTops.append(line.top);
            pages.append(QList<Line>());
        }
        pages.last().append(line);
    }
    const int pageCount = int(pageTops.size());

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
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            writer.newPage();
        painter.save();
        painter.setFont(labelFont);
        painter.drawText(labelBand, Qt::AlignCenter, QStringLiteral("Page %1").arg(page + 1));
        painter.restore();

        // Line by line (with the pictures in them), so that no line is drawn
        // on two pages.
        painter.save();
        painter.translate(Margin * Scale, Margin * Scale - pageTops.at(page));
        for (const Line &line : std::as_const(pages.at(page)))
            line.layout->lineAt(line.index).draw(&painter, line.origin);
        painter.restore();
    }
    painter.end();
    return pageCount;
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
