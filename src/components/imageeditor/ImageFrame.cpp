#include "ImageFrame.h"

// QTransform composes left to right: a * b applies a, then b.

void ImageFrame::rotateClockwise()
{
    // (x, y) in a w x h frame goes to (h - y, x) in an h x w frame.
    m_toFrame = m_toFrame * QTransform(0, 1, -1, 0, m_size.height(), 0);
    m_size.transpose();
}

void ImageFrame::rotateCounterClockwise()
{
    // (x, y) goes to (y, w - x).
    m_toFrame = m_toFrame * QTransform(0, -1, 1, 0, 0, m_size.width());
    m_size.transpose();
}

void ImageFrame::flipHorizontally()
{
    m_toFrame = m_toFrame * QTransform(-1, 0, 0, 1, m_size.width(), 0);
}

void ImageFrame::flipVertically()
{
    m_toFrame = m_toFrame * QTransform(1, 0, 0, -1, 0, m_size.height());
}

void ImageFrame::crop(const QRect &rect)
{
    const QRect kept = rect.intersected(QRect(QPoint(0, 0), m_size));
    if (kept.isEmpty())
        return;
    m_toFrame = m_toFrame * QTransform::fromTranslate(-kept.x(), -kept.y());
    m_size = kept.size();
}
