/*
 * Serves one row per page, with the page number as text, "Page n" as tool tip and a thumbnail as
 * decoration. setDocument resets the model, keeps each page's size in points (612×792 for an empty
 * size) and creates a render queue for a Ready document. Asking for a row's decoration returns the
 * cached image, or a white one of the fitted shape, and requests a render at that size. The
 * queue's pageRendered signal comes back as dataChanged for that row. A document that starts
 * unloading or loading again clears the model.
 */
#include "PdfPageListModel.h"

#include "PdfRenderQueue.h"

#include <QImage>
#include <QPdfDocument>
#include <QPixmap>

namespace {
// 24 MiB of thumbnail images, handed to each render queue this model creates.
constexpr qint64 kThumbnailCacheBytes = qint64(24) << 20;
}

PdfPageListModel::PdfPageListModel(QObject *parent) : QAbstractListModel(parent) {}

// The queue is released in the body, ahead of the destruction of the other members.
PdfPageListModel::~PdfPageListModel() { m_renderer.reset(); }

void PdfPageListModel::setDocument(QPdfDocument *document)
{
    QList<QSizeF> sizes;
    if (document && document->status() == QPdfDocument::Status::Ready) {
        for (int i = 0; i < document->pageCount(); ++i)
            sizes << document->pagePointSize(i);
    }
    setDocument(document, sizes);
}

void PdfPageListModel::setDocument(QPdfDocument *document, const QList<QSizeF> &pageSizes,
                                   std::shared_ptr<const PdfFormFields> forms)
{
    beginResetModel();
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    // Dropping the old queue also drops its pageRendered connection before any new document is
    // taken.
    m_renderer.reset();
    m_pagePoints.clear();
    m_document = document;
    if (document && document->status() == QPdfDocument::Status::Ready) {
        m_pagePoints.reserve(pageSizes.size());
        for (const QSizeF &size : pageSizes)
            m_pagePoints << (size.isEmpty() ? QSizeF(612, 792) : size);
        m_renderer = std::make_unique<PdfRenderQueue>(document, kThumbnailCacheBytes, std::move(forms));
        connect(m_renderer.get(), &PdfRenderQueue::pageRendered, this, [this](int page) {
            const QModelIndex i = index(page);
            Q_EMIT dataChanged(i, i, {Qt::DecorationRole});
        });
    }
    if (document)
        connect(document, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
            if (status == QPdfDocument::Status::Unloading || status == QPdfDocument::Status::Loading)
                setDocument(nullptr);
        });
    endResetModel();
}

void PdfPageListModel::setThumbnailSize(QSize size)
{
    // An empty box or the same box changes nothing; otherwise every row reports its decoration and
    // size hint changed.
    if (size.isEmpty() || size == m_thumbSize)
        return;
    m_thumbSize = size;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole, Qt::SizeHintRole});
}

int PdfPageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pagePoints.size());
}

QSize PdfPageListModel::fittedSize(int page) const
{
    // Example: a 612×792-point page in the default 96×128 box scales by 96/612 to 96×124, since
    // the width limits first; expandedTo keeps at least one pixel each way.
    return m_pagePoints[page].scaled(QSizeF(m_thumbSize), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
}

QVariant PdfPageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int page = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(page + 1);
    case Qt::ToolTipRole:
        return tr("Page %1").arg(page + 1);
    case Qt::DecorationRole: {
        const QSize size = fittedSize(page);
        QImage image = m_renderer ? m_renderer->image(page) : QImage();
        // A cached image of another size is still returned, and a render at the fitted size is
        // asked for meanwhile.
        if (m_renderer && image.size() != size)
            m_renderer->request(page, size);
        if (image.isNull()) {
            image = QImage(size, QImage::Format_RGB32);
            image.fill(Qt::white); // a blank page until its picture arrives
        }
        return QPixmap::fromImage(image);
    }
    default:
        return {};
    }
}
