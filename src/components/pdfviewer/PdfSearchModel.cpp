#include "PdfSearchModel.h"

#include <QMetaObject>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Searches the pages of `document` for `text` in order and hands every page's
// hits to `deliver` (pages without hits go in one call with the next page
// that has some, or at the end). Runs on a worker: the engine's own search
// model is made here, lives here and is asked page by page.
void searchPages(QPdfDocument *document, const QString &text, int pageCount, const std::atomic<bool> &cancel,
                 const std::function<void(int page, const QList<QPdfLink> &, bool last)> &deliver)
{
    QPdfSearchModel engine;
    engine.setDocument(document);
    engine.setSearchString(text);
    for (int page = 0; page < pageCount; ++page) {
        if (cancel.load())
            return;
        const QList<QPdfLink> hits = engine.resultsOnPage(page);
        if (!hits.isEmpty() || page == pageCount - 1)
            deliver(page, hits, page == pageCount - 1);
    }
    if (pageCount == 0)
        deliver(-1, {}, true);
}

} // namespace

PdfSearchModel::PdfSearchModel(QObject *parent) : QAbstractListModel(parent) {}

PdfSearchModel::~PdfSearchModel() { stop(); }

void PdfSearchModel::setDocument(QPdfDocument *document)
{
    if (document == m_document)
        return;
    stop();
    m_document = document;
    restart();
}

void PdfSearchModel::setSearchString(const QString &text)
{
    if (text == m_text)
        return;
    stop();
    m_text = text;
    restart();
}

void PdfSearchModel::stop()
{
    if (m_cancel)
        m_cancel->store(true);
    // One page at most: the worker looks at the flag between pages.
    m_job.waitForFinished();
    m_cancel.reset();
    ++m_serial; // what the old search still has on its way is dropped
}

void PdfSearchModel::restart()
{
    beginResetModel();
    m_results.clear();
    m_pageRows.clear();
    m_searching = false;
    endResetModel();
    if (!m_document || m_text.isEmpty() || m_document->status() != QPdfDocument::Status::Ready)
        return;
    m_searching = true;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const int serial = m_serial;
    auto deliver = [this, serial](int page, const QList<QPdfLink> &hits, bool last) {
        // Queued to the main thread; this model outlives the search (stop()
        // waits for it), and what is still queued when it goes goes with it.
        QMetaObject::invokeMethod(
            this, [this, serial, page, hits, last] { receive(serial, page, hits, last); }, Qt::QueuedConnection);
    };
    m_job = QtConcurrent::run([document = m_document.data(), text = m_text, pages = m_document->pageCount(),
                               cancel = m_cancel, deliver] { searchPages(document, text, pages, *cancel, deliver); });
}

void PdfSearchModel::receive(int serial, int page, const QList<QPdfLink> &hits, bool last)
{
    if (serial != m_serial)
        return;
    if (!hits.isEmpty()) {
        const int first = int(m_results.size());
        beginInsertRows({}, first, first + int(hits.size()) - 1);
        m_results += hits;
        m_pageRows.insert(page, {first, int(hits.size())});
        endInsertRows();
    }
    if (last) {
        m_searching = false;
        Q_EMIT searchFinished();
    }
}

int PdfSearchModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_results.size()); }

QVariant PdfSearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_results.size())
        return {};
    const QPdfLink &hit = m_results.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return hit.contextBefore() + m_text + hit.contextAfter();
    case PageRole: return hit.page();
    default: return {};
    }
}

QList<QPdfLink> PdfSearchModel::resultsOnPage(int page) const
{
    const auto it = m_pageRows.constFind(page);
    return it == m_pageRows.constEnd() ? QList<QPdfLink>() : m_results.mid(it->first, it->second);
}

QPdfLink PdfSearchModel::resultAtIndex(int row) const
{
    return row >= 0 && row < m_results.size() ? m_results.at(row) : QPdfLink();
}
