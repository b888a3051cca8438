#pragma once

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPdfLink>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QPdfDocument;

/*
 * The places where a word occurs in a document, one row per hit in page
 * order, found on a worker thread page after page: the rows arrive as the
 * search goes (rowsInserted), and searchFinished() follows the last page.
 * Qt's own search model searches on the thread that owns it, every page as
 * soon as it is asked for a result, so a long document would hold up the
 * window; here the main thread only ever reads what has been found.
 *
 * A new search string or document drops the search under way (the worker
 * stops at the next page). The document is not owned; set nullptr (which
 * waits for the page being searched, one at most) before it goes.
 */
class PdfSearchModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PageRole = Qt::UserRole
    };

    explicit PdfSearchModel(QObject *parent = nullptr);
    ~PdfSearchModel() override;

    void setDocument(QPdfDocument *document);
    QPdfDocument *document() const { return m_document; }
    QString searchString() const { return m_text; }
    void setSearchString(const QString &text);
    // A search is under way (pages are left to look at).
    bool isSearching() const { return m_searching; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The hits found so far on `page`, and the hit of row `row` (an invalid
    // link when there is none). Neither asks the engine.
    QList<QPdfLink> resultsOnPage(int page) const;
    QPdfLink resultAtIndex(int row) const;

Q_SIGNALS:
    void searchFinished();

private:
    void restart();
    void stop();
    void receive(int serial, int page, const QList<QPdfLink> &hits, bool last);

    QPointer<QPdfDocument> m_document;
    QString m_text;
    QList<QPdfLink> m_results;
    QHash<int, QPair<int, int>> m_pageRows; // page: first row, count
    bool m_searching = false;
    int m_serial = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QFuture<void> m_job;
};
