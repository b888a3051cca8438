#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QFile>
#include <QPlainTextEdit>

/*
 * Read-only text: either a text given whole (setText) or a file read in
 * chunks. A file is never read whole: the first chunk is shown at once, and
 * the next one when the reader scrolls near the end of what is shown (or
 * when what is shown does not fill the view). Bytes are read as UTF-8, a
 * sequence cut by a chunk's end is completed from the next chunk, and
 * invalid bytes show as replacement characters.
 */
class TextPreviewView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr qint64 DefaultChunkBytes = 256 * 1024;

    explicit TextPreviewView(QWidget *parent = nullptr);

    platform::Error openFile(const QString &path, qint64 chunkBytes = DefaultChunkBytes);
    void setText(const QString &text);

    qint64 loadedBytes() const { return m_loaded; }
    qint64 fileSize() const { return m_size; }
    bool isComplete() const { return !m_file.isOpen(); }
    // Reads and shows the next chunk; false at the end of the file.
    bool loadMore();

    // The longest valid prefix of `bytes` that does not end inside a UTF-8
    // sequence; the rest waits for the next chunk.
    static qsizetype completeUtf8Prefix(const QByteArray &bytes);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadMoreIfNeeded();

    QFile m_file;
    QByteArray m_carry; // the start of a sequence cut by the previous chunk
    qint64 m_chunk = DefaultChunkBytes;
    qint64 m_loaded = 0;
    qint64 m_size = 0;
    bool m_checkQueued = false;
};
