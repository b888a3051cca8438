#pragma once

#include "ImageEditList.h"

#include <QImage>

// Replays an edit list on a picture. render() works on the full picture and
// allocates exactly one image, the size of the edited frame (the source is
// only read); renderProxy() does the same on a scaled-down copy for the screen.
class ImageEditRenderer {
public:
    // `source` has the list's source size.
    static QImage render(const QImage &source, const ImageEditList &edits);
    // `proxy` is the source scaled down (aspect kept); `adjust` replaces the
    // list's adjustment when given (a slider being moved).
    static QImage renderProxy(const QImage &proxy, const ImageEditList &edits,
                              const ImageEdit::Adjust *adjust = nullptr);
    // Brightness, contrast and saturation in place on a 32-bit image.
    static void applyAdjustment(QImage &image, const ImageEdit::Adjust &adjust);
    // The drawings of the list, painted on `image` (the edited frame scaled by `scale`).
    static void paintDrawings(QImage &image, const ImageEditList &edits, double scale);
};
