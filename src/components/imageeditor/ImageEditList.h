#pragma once

#include "ImageEdit.h"
#include "ImageFrame.h"

#include <QList>
#include <QSize>

// The edits of one picture in order, with undo and redo: undo steps back over
// the list, redo steps forward again, and a new edit drops what was undone.
// The picture itself is never copied; the list is replayed on it.
class ImageEditList {
public:
    explicit ImageEditList(const QSize &sourceSize = {}) : m_sourceSize(sourceSize) {}

    QSize sourceSize() const { return m_sourceSize; }
    void add(const ImageEdit::Operation &op);
    bool canUndo() const { return m_applied > 0; }
    bool canRedo() const { return m_applied < m_ops.size(); }
    bool undo();
    bool redo();
    bool isEmpty() const { return m_applied == 0; }

    // The edits in effect (undone ones left out).
    QList<ImageEdit::Operation> applied() const { return m_ops.mid(0, m_applied); }
    // The frame after the geometric edits in effect.
    ImageFrame frame() const;
    // The colour adjustment in effect (the latest one).
    ImageEdit::Adjust adjustment() const;

private:
    QSize m_sourceSize;
    QList<ImageEdit::Operation> m_ops;
    qsizetype m_applied = 0;
};
