#pragma once

#include <QRect>
#include <QSize>
#include <QTransform>

// Where the picture stands after the geometric edits: a transform from source
// pixel coordinates to the edited frame, and the frame's size. Rotations by
// quarter turns, flips and crops keep the scale at one, so the transform maps
// whole pixels onto whole pixels.
class ImageFrame {
public:
    ImageFrame() = default;
    explicit ImageFrame(const QSize &sourceSize) : m_size(sourceSize) {}

    QSize size() const { return m_size; }
    // Source pixel coordinates to frame coordinates.
    QTransform sourceToFrame() const { return m_toFrame; }
    QTransform frameToSource() const { return m_toFrame.inverted(); }

    void rotateClockwise();
    void rotateCounterClockwise();
    void flipHorizontally();
    void flipVertically();
    // Keeps `rect` (frame pixels, clipped to the frame); an empty result is ignored.
    void crop(const QRect &rect);

private:
    QTransform m_toFrame;
    QSize m_size;
};
