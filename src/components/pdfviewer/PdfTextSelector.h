#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <optional>

class QPdfDocument;

// Text chosen on one page: the words and where they are (a band per line,
// in points from the page's top left).
struct PdfTextSelection {
    int page = -1;
    QString text;
    QList<QPolygonF> bounds;
    bool isEmpty() const { return text.isEmpty(); }
};

/*
 * Finds the text between two points of a page, or all of a page's text, on
 * a worker: the engine reads the page's text for every question, and a
 * render of a heavy page may hold it, so the main thread never asks it
 * directly. Questions may come as fast as the pointer moves: the newest one
 * is answered (selected()), those overtaken while another was answered are
 * dropped.
 *
 * The document is not owned; setDocument(nullptr) or destroying the
 * selector waits for the question being answered (one page at most) and
 * drops the rest, so nothing touches the document after that.
 */
class PdfTextSelector : public QObject {
    Q_OBJECT
public:
    explicit PdfTextSelector(QObject *parent = nullptr);
    ~PdfTextSelector() override;

    void setDocument(QPdfDocument *document);
    // The text of `page` from `from` to `to` (points from its top left).
    void select(int page, QPointF from, QPointF to);
    // All the text of `page`.
    void selectAll(int page);
    // Drops the questions asked so far; no answer to them comes.
    void cancel();
    // A question has been asked and not yet answered.
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void selected(const PdfTextSelection &selection);

private:
    struct Question {
        int page = -1;
        QPointF from;
        QPointF to;
        bool all = false;
        int serial = 0;
    };
    void ask(Question question);
    void start(const Question &question);
    void finished();

    QPdfDocument *m_document = nullptr;
    QFutureWatcher<PdfTextSelection> m_watcher;
    std::optional<Question> m_pending;
    int m_runningSerial = 0;
    int m_serial = 0;
    bool m_busy = false;
};
