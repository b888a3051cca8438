/*
 * Answers text-selection questions on a worker thread. select() and selectAll() build a Question,
 * and ask() stamps it with a new serial and then either starts it or parks it as the single
 * pending one. finished() then starts the parked question, or emits selected() if the answer still
 * carries the newest serial. The serials and m_pending are used only by the members here; the
 * worker gets only copies of the question and of the document pointer.
 */
#include "PdfTextSelector.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// The engine gives a box per letter, with gaps between them: a selection
// reads better as one band per line. Boxes whose middle lies within a line's
// height join that line.
QList<QPolygonF> linesOf(const QList<QPolygonF> &boxes)
{
    // Boxes are compared only with the last line, so they must come in reading order. For example,
    // a line spanning y 100 to 112 takes a box centred at y 106 and grows to cover it, while a box
    // centred at y 130 starts a new line.
    QList<QRectF> lines;
    for (const QPolygonF &box : boxes) {
        const QRectF r = box.boundingRect();
        // Empty boxes are dropped, so they neither start a line nor stretch one.
        if (r.isEmpty())
            continue;
        if (!lines.isEmpty() && r.center().y() >= lines.last().top() && r.center().y() <= lines.last().bottom())
            lines.last() |= r;
        else
            lines << r;
    }
    QList<QPolygonF> out;
    out.reserve(lines.size());
    for (const QRectF &line : std::as_const(lines))
        out << QPolygonF(line);
    return out;
}

} // namespace

PdfTextSelector::PdfTextSelector(QObject *parent) : QObject(parent)
{
    // finished() runs on this object's thread for every answer, whether stale or not.
    connect(&m_watcher, &QFutureWatcher<PdfTextSelection>::finished, this, &PdfTextSelector::finished);
}

PdfTextSelector::~PdfTextSelector() { setDocument(nullptr); }

void PdfTextSelector::setDocument(QPdfDocument *document)
{
    // Raising the serial first makes the answer being waited for stale, so finished() drops it
    // instead of emitting it for the old document.
    cancel();
    // The answer under way reads the old document: it must be done first.
    m_watcher.waitForFinished();
    m_document = document;
}

void PdfTextSelector::select(int page, QPointF from, QPointF to) { ask(Question{page, from, to, false, 0}); }

void PdfTextSelector::selectAll(int page) { ask(Question{page, {}, {}, true, 0}); }

void PdfTextSelector::cancel()
{
    // A new serial makes whatever is running stale. Clearing m_busy lets isBusy() report idle at
    // once.
    ++m_serial;
    m_pending.reset();
    m_busy = false;
}

void PdfTextSelector::ask(Question question)
{
    // A question about a document that is not ready, or a page out of range, is dropped silently;
    // the serial and busy flag stay as they were.
    if (!m_document || m_document->status() != QPdfDocument::Status::Ready || question.page < 0 ||
        question.page >= m_document->pageCount())
        return;
    // A pending question is replaced, not queued. If three questions come while one runs, only the
    // third is started next.
    question.serial = ++m_serial;
    m_busy = true;
    if (m_watcher.isRunning())
        m_pending = question; // asked once the one under way is answered
    else
        start(question);
}

void PdfTextSelector::start(const Question &question)
{
    m_runningSerial = question.serial;
    m_watcher.setFuture(QtConcurrent::run([document = m_document, question] {
        const QPdfSelection found = question.all ? document->getAllText(question.page)
                                                 : document->getSelection(question.page, question.from, question.to);
        PdfTextSelection selection;
        selection.page = question.page;
        // An invalid selection still carries the page but no text or bounds, which isEmpty()
        // reports.
        if (found.isValid()) {
            selection.text = found.text();
            selection.bounds = linesOf(found.bounds());
        }
        return selection;
    }));
}

void PdfTextSelector::finished()
{
    // Without a result, the answer is an empty selection.
    const PdfTextSelection answer = m_watcher.future().resultCount() > 0 ? m_watcher.result() : PdfTextSelection();
    const bool current = m_runningSerial == m_serial;
    // A pending question is newer than the one just answered, so that answer is dropped and m_busy
    // stays true.
    if (m_pending) {
        const Question next = *m_pending;
        m_pending.reset();
        start(next);
        return;
    }
    // A question dropped by cancel() or setDocument() ends here without a signal.
    if (!current)
        return;
    m_busy = false;
    Q_EMIT selected(answer);
}
