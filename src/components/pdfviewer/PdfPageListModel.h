#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QSize>

#include <memory>

class PdfFormFields;
class PdfRenderQueue;
#include <QPdfDocument>

// One row per page of a document: the page number as text and a thumbnail
// as decoration. Thumbnails are rendered on demand (when a view asks for a
// row's decoration, i.e. for rows in sight) on a worker thread; until one
// arrives the row shows a blank page of the right shape.
class PdfPageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PdfPageListModel(QObject *parent = nullptr);
    ~PdfPageListModel() override;

    // Not owned; set nullptr before the document goes. Without `pageSizes`
    // (in points) they are read from the document here, page by page.
    void setDocument(QPdfDocument *document);
    void setDocument(QPdfDocument *document, const QList<QSizeF> &pageSizes,
                     std::shared_ptr<const PdfFormFields> forms = {});
    // The box a thumbnail fits into, in device pixels.
    void setThumbnailSize(QSize size);
    QSize thumbnailSize() const { return m_thumbSize; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QSize fittedSize(int page) const;

    QPointer<QPdfDocument> m_document;
    std::unique_ptr<PdfRenderQueue> m_renderer;
    QList<QSizeF> m_pagePoints;
    QSize m_thumbSize{96, 128};
};
