/*
 * Stores edits with a count of those applied: add cuts off entries past the count before
 * appending, undo and redo only move the count, and frame() and adjustment() read just the applied
 * prefix, so undone edits stay stored until the next add.
 */
#include "ImageEditList.h"

void ImageEditList::add(const ImageEdit::Operation &op)
{
    m_ops.resize(m_applied);
    m_ops.append(op);
    m_applied = m_ops.size();
}

bool ImageEditList::undo()
{
    if (!canUndo())
        return false;
    --m_applied;
    return true;
}

bool ImageEditList::redo()
{
    if (!canRedo())
        return false;
    ++m_applied;
    return true;
}

ImageFrame ImageEditList::frame() const
{
    ImageFrame frame(m_sourceSize);
    for (qsizetype i = 0; i < m_applied; ++i) {
        const auto &op = m_ops.at(i);
        // Only Crop and Transform change the geometry; other operations are skipped here.
        if (const auto *crop = std::get_if<ImageEdit::Crop>(&op)) {
            frame.crop(crop->rect);
        } else if (const auto *t = std::get_if<ImageEdit::Transform>(&op)) {
            switch (t->turn) {
            case ImageEdit::Turn::Clockwise: frame.rotateClockwise(); break;
            case ImageEdit::Turn::CounterClockwise: frame.rotateCounterClockwise(); break;
            case ImageEdit::Turn::FlipHorizontal: frame.flipHorizontally(); break;
            case ImageEdit::Turn::FlipVertical: frame.flipVertically(); break;
            }
        }
    }
    return frame;
}

ImageEdit::Adjust ImageEditList::adjustment() const
{
    // Searches backwards so the latest applied Adjust wins; with none applied the result is all
    // zeros, the identity.
    for (qsizetype i = m_applied - 1; i >= 0; --i)
        if (const auto *adjust = std::get_if<ImageEdit::Adjust>(&m_ops.at(i)))
            return *adjust;
    return {};
}
