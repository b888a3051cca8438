/*
 * Shows read-only text in a plain text editor, either handed over whole through setText or read
 * from a file chunk by chunk. openFile resets the state and loads the first chunk. After that,
 * scrolling, range changes and resizes call loadMoreIfNeeded, which queues one deferred check and
 * calls loadMore once the view is within two pages of the bottom. loadMore appends each chunk as
 * UTF-8 and keeps an incomplete trailing sequence in m_carry for the next read. It closes the file
 * at its end, which stops all further loading.
 */
#include "TextPreviewView.h"

#include "platform/ui/Theme.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

using platform::Error;
using platform::Theme;

TextPreviewView::TextPreviewView(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("previewText"));
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(10);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Theme::applyStyleSheet(this, QStringLiteral("QPlainTextEdit{background:@background;color:@primaryText;}"));
    // valueChanged catches scrolling, and rangeChanged catches a document that changed size
    // without scrolling, such as a first chunk too short to fill the view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TextPreviewView::loadMoreIfNeeded);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TextPreviewView::loadMoreIfNeeded);
}

Error TextPreviewView::openFile(const QString &path, qint64 chunkBytes)
{
    m_file.close();
    m_file.setFileName(path);
    m_carry.clear();
    m_loaded = 0;
    // The 16-byte floor keeps each read larger than the at most three bytes that m_carry can hold.
    m_chunk = std::max<qint64>(chunkBytes, 16);
    clear();
    if (!m_file.open(QIODevice::ReadOnly))
        return Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                           tr("The file \u201c%1\u201d could not be read: %2")
                               .arg(QFileInfo(path).fileName(), m_file.errorString()));
    m_size = m_file.size();
    loadMore();
    // loadMore inserts at the end, so the cursor is moved back to show the file's beginning.
    moveCursor(QTextCursor::Start);
    return {};
}

void TextPreviewView::setText(const QString &text)
{
    m_file.close();
    m_carry.clear();
    // Here both counts are in UTF-16 units of the text, not in bytes as after openFile.
    m_loaded = m_size = text.size();
    setPlainText(text);
}

qsizetype TextPreviewView::completeUtf8Prefix(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    // A sequence is at most four bytes: look at the last three for the lead
    // byte of a sequence that would need more than what follows it.
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const auto c = uchar(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: keep looking for its lead
        // Example: a buffer ending in E2 82. At back 1 the byte 82 is a continuation, so the loop
        // goes on. At back 2 the byte E2 needs 3 bytes, and 3 > 2, so the cut is at n - 2 and both
        // bytes are carried.
        const int need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return need > back ? n - back : n;
    }
    // Reached for an empty buffer or one ending in up to three continuation bytes; those are kept,
    // and decoding handles them.
    return n;
}

bool TextPreviewView::loadMore()
{
    if (!m_file.isOpen())
        return false;
    QByteArray bytes = m_carry + m_file.read(m_chunk);
    // The second test catches a read that added nothing even though atEnd() was false.
    const bool atEnd = m_file.atEnd() || bytes.size() == m_carry.size();
    m_loaded = m_file.pos();
    // At the end nothing can complete a cut sequence, so every byte is decoded and a broken tail
    // becomes replacement characters.
    qsizetype cut = atEnd ? bytes.size() : completeUtf8Prefix(bytes);
    m_carry = bytes.mid(cut);
    bytes.truncate(cut);
    if (atEnd)
        m_file.close();
    if (!bytes.isEmpty()) {
        // Inserting text can move the scroll bar, so its value is restored to keep the reader's
        // place.
        const int scroll = verticalScrollBar()->value();
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromUtf8(bytes));
        verticalScrollBar()->setValue(scroll);
    }
    // True while more is to come or when this call showed text.
    return !atEnd || !bytes.isEmpty();
}

void TextPreviewView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    loadMoreIfNeeded();
}

void TextPreviewView::loadMoreIfNeeded()
{
    // m_checkQueued makes the many signals of one event-loop pass share a single check.
    if (!m_file.isOpen() || m_checkQueued || !isVisible())
        return;
    // Later, not inside the scroll bar's signal: loading changes its range.
    m_checkQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_checkQueued = false;
        const QScrollBar *bar = verticalScrollBar();
        // While the view is not yet filled, the maximum is 0 and the test passes; each load
        // changes the range, which triggers another check until the view is full.
        if (m_file.isOpen() && isVisible() && bar->value() >= bar->maximum() - 2 * bar->pageStep())
            loadMore();
    });
}
