/*
 * Appends a text to a document in whole-line slices, driven by a zero-interval timer and limited
 * to SliceMs per call. Undo stays off until the last slice goes in.
 */
#include "PlainTextFeeder.h"

#include <QTextCursor>

#include <algorithm>

namespace {
// Characters per step inside a slice: small enough to look at the clock often.
constexpr qsizetype kStep = 16 * 1024;
} // namespace

PlainTextFeeder::PlainTextFeeder(QTextDocument *document, QString text, QObject *parent)
    : QObject(parent), m_document(document), m_text(std::move(text))
{
    // An interval of 0 fires once on each turn of the event loop.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PlainTextFeeder::feed);
}

double PlainTextFeeder::progress() const { return m_text.isEmpty() ? 1.0 : double(m_position) / double(m_text.size()); }

void PlainTextFeeder::start()
{
    if (!m_document)
        return;
    m_undoWasOn = m_document->isUndoRedoEnabled();
    m_document->setUndoRedoEnabled(false);
    feed();
    if (!isFinished())
        m_timer.start();
}

void PlainTextFeeder::feed()
{
    if (!m_document) {
        m_timer.stop();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    QTextCursor end(m_document);
    end.movePosition(QTextCursor::End);
    // A text of at most AtOnceCharacters goes in within one call, whatever the clock says.
    while (!isFinished() && (slice.elapsed() < SliceMs || m_text.size() <= AtOnceCharacters)) {
        qsizetype stop = std::min(m_text.size(), m_position + kStep);
        // Whole lines, so that a line is never laid out twice.
        if (stop < m_text.size()) {
            const qsizetype newline = m_text.indexOf(QLatin1Char('\n'), stop);
            // The stop moves on to the next newline, so a slice can exceed kStep. With no newline
            // left, the whole remainder goes in.
            stop = newline < 0 ? m_text.size() : newline + 1;
        }
        end.insertText(m_text.mid(m_position, stop - m_position));
        m_position = stop;
    }
    if (!isFinished())
        return;
    m_timer.stop();
    m_document->setUndoRedoEnabled(m_undoWasOn);
    m_text.clear();
    m_text.squeeze();
    // With the text empty and the position 0, isFinished stays true and progress returns 1.0.
    m_position = 0;
    Q_EMIT finished();
}
