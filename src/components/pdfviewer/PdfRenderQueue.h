#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <memory>

class PdfFormFields;
class QPdfDocument;

/*
 * Renders pages of one document on a worker thread of its own and keeps the
 * results in a cache bounded in bytes. The main thread only asks (image(),
 * request()) and hears pageRendered(); it never waits for a render.
 *
 * Requests are taken newest first, and prune() drops every queued page the
 * caller no longer shows, so a fast scroll through a long document does not
 * build up a backlog of pages nobody looks at any more. The cache keeps one
 * image per page: the last size rendered, which the view may draw scaled
 * while the right size is on its way.
 *
 * Pages are drawn with their annotations, and with the document's form
 * fields (`forms`, read apart: the engine draws none) filled in.
 *
 * The document must outlive the queue; destroying the queue waits for the
 * page being rendered (one page at most) and drops the rest.
 */
class PdfRenderQueue : public QObject {
    Q_OBJECT
public:
    PdfRenderQueue(QPdfDocument *document, qint64 cacheBytes, std::shared_ptr<const PdfFormFields> forms = {},
                   QObject *parent = nullptr);
    ~PdfRenderQueue() override;

    // The cached image of `page` (any size, opaque, premultiplied ARGB), or
    // a null image.
    QImage image(int page) const;
    // Queues a render of `page` at `size` device pixels (bounded by
    // boundedSize()) unless the cache or the queue already has it at that size.
    void request(int page, QSize size);
    // Drops queued requests for pages not in `wanted`.
    void prune(const QList<int> &wanted);
    int queuedCount() const;

    // Pages are rendered at most this large; a page zoomed in further is
    // drawn from its image at this size, scaled.
    static constexpr qint64 MaximumPixels = qint64(6000) * 6000;
    static QSize boundedSize(QSize size);
    // One page as the queue renders it (on whatever thread calls it): at
    // `size` device pixels, on white paper, with its annotations and the
    // fields of `forms` (if any), premultiplied ARGB.
    static QImage renderPage(QPdfDocument *document, int page, QSize size, const PdfFormFields *forms = nullptr);

Q_SIGNALS:
    void pageRendered(int page);

private:
    struct Request {
        int page;
        QSize size;
    };
    void run();
    void deliver(int page, const QImage &image);

    QPdfDocument *m_document;
    const std::shared_ptr<const PdfFormFields> m_forms; // read by the worker; never changes
    QCache<int, QImage> m_cache; // main thread only; cost in KiB

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_wake;
    std::deque<Request> m_queue; // newest at the front
    int m_busyPage = -1;
    QSize m_busySize;
    bool m_stop = false;
    std::thread m_thread;
};
