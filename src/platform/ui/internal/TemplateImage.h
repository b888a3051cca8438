#pragma once

#include <QColor>
#include <QPixmap>

namespace platform::internal {

// A template image drawn in one colour: its shape (alpha) filled with `colour`,
// as bars draw their glyph images in their tint or state colour.
QPixmap templateImage(const QPixmap &image, const QColor &colour);

} // namespace platform::internal
