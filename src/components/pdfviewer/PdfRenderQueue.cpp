/*
 * The constructor starts the worker at once. run() takes the front request under the mutex and
 * marks it busy so that request() skips a duplicate. It renders with the lock released and posts
 * deliver() back to the queue's own thread, where the image enters the cache and pageRendered is
 * emitted. The cache is touched only by image(), request() and deliver(), all on that thread, so
 * the mutex guards just the queue, the busy page and the stop flag.
 */
#include "PdfRenderQueue.h"

#include "PdfFormFields.h"
#include "PdfFormPainter.h"

#include <QMetaObject>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <algorithm>
#include <cmath>

PdfRenderQueue::PdfRenderQueue(QPdfDocument *document, qint64 cacheBytes, std::shared_ptr<const PdfFormFields> forms,
                               QObject *parent)
    : QObject(parent), m_document(document), m_forms(std::move(forms))
{
    // Costs are counted in KiB so that a large budget still fits an int: 256 MiB gives 262144. The
    // floor of 1 keeps the limit above zero.
    m_cache.setMaxCost(int(std::max<qint64>(cacheBytes / 1024, 1)));
    // The thread starts in the body, after the mutex, queue and cache exist.
    m_thread = std::thread([this] { run(); });
}

PdfRenderQueue::~PdfRenderQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // The queue is cleared under the lock, so on waking the worker sees the stop flag and
        // takes no other page. join() waits for a render already in progress.
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

QImage PdfRenderQueue::image(int page) const
{
    const QImage *cached = m_cache.object(page);
    return cached ? *cached : QImage();
}

QSize PdfRenderQueue::boundedSize(QSize size)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels <= MaximumPixels)
        return size;
    // The scale is the square root so that both sides shrink alike and the aspect ratio holds. For
    // example, 12000×9000 is 108,000,000 pixels, and a scale of about 0.577 gives 6928×5196, which
    // is 35,997,888 pixels, under the limit.
    const double scale = std::sqrt(double(MaximumPixels) / double(pixels));
    return QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale)));
}

void PdfRenderQueue::request(int page, QSize size)
{
    size = boundedSize(size);
    if (size.isEmpty())
        return;
    if (const QImage *cached = m_cache.object(page); cached && cached->size() == size)
        return;
    {
        std::lock_guard lock(m_mutex);
        // busy is written by the worker, so this is read under the lock.
        if (m_busyPage == page && m_busySize == size)
            return;
        const auto it = std::find_if(m_queue.begin(), m_queue.end(), [page](const Request &r) { return r.page == page; });
        if (it != m_queue.end())
            m_queue.erase(it);
        // A page is never queued twice. A new request replaces the old one at the front, so
        // [3,2,1] followed by a request for 2 becomes [2,3,1].
        m_queue.push_front({page, size});
    }
    m_wake.notify_one();
}

void PdfRenderQueue::prune(const QList<int> &wanted)
{
    std::lock_guard lock(m_mutex);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&wanted](const Request &r) { return !wanted.contains(r.page); }),
                  m_queue.end());
}

int PdfRenderQueue::queuedCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_queue.size()) + (m_busyPage >= 0 ? 1 : 0);
}

void PdfRenderQueue::run()
{
    for (;;) {
        Request next;
        {
            std::unique_lock lock(m_mutex);
            // The busy page is cleared each time round, so the page just finished no longer counts
            // as in progress.
            m_busyPage = -1;
            // The predicate covers spurious wakeups; a stop wins over queued work.
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            next = m_queue.front();
            m_queue.pop_front();
            m_busyPage = next.page;
            m_busySize = next.size;
        }
        // The engine serialises its own calls, so this runs beside the main
        // thread's use of the document.
        const QImage image = renderPage(m_document, next.page, next.size, m_forms.get());
        QMetaObject::invokeMethod(
            this, [this, page = next.page, image] { deliver(page, image); }, Qt::QueuedConnection);
    }
}

QImage PdfRenderQueue::renderPage(QPdfDocument *document, int page, QSize size, const PdfFormFields *forms)
{
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage image = document->render(page, size, options);
    if (image.isNull() || image.size() != size) {
        // The paper of a page that could not be drawn.
        QImage blank(size, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        return blank;
    }
    // The blend below reads straight, not premultiplied, colour.
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    // The engine leaves the page's ground transparent: put the page on white
    // paper here, in place, so that painting on the main thread only copies
    // opaque pixels. Most pixels are either bare paper or fully inked.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0, w = image.width(); x < w; ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 255)
                continue;
            if (a == 0) {
                line[x] = 0xffffffffu;
                continue;
            }
            // Each channel becomes c·a/255 + 255·(255−a)/255: red 200 at alpha 128 gives
            // (25600+32385)/255 = 227.
            const int paper = 255 * (255 - a);
            line[x] = qRgb((qRed(p) * a + paper) / 255, (qGreen(p) * a + paper) / 255, (qBlue(p) * a + paper) / 255);
        }
    }
    // Opaque, so its pixels read the same premultiplied.
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    if (const PdfPageForm *form = forms ? forms->page(page) : nullptr) {
        QPainter painter(&image);
        PdfFormPainter::paint(painter, *form, image.size());
    }
    return image;
}

void PdfRenderQueue::deliver(int page, const QImage &image)
{
    // Inserting under an existing page key replaces that entry, so a page keeps one image: a
    // 1000×1000 image costs 3906 KiB.
    m_cache.insert(page, new QImage(image), int(std::max<qint64>(image.sizeInBytes() / 1024, 1)));
    Q_EMIT pageRendered(page);
}
