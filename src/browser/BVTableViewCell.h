#pragma once

#include "EntryCellContent.h"

#include "platform/ui/Theme.h"

#include <QColor>
#include <QImage>

namespace platform {
class Cell;
}

// The list row of a browser entry: title (with the light-grey tail of an
// external cloud entry), detail in its tone, transfer glyph or disclosure
// indicator, and the image (the thumbnail, else the placeholder icon).
class BVTableViewCell {
public:
    static constexpr int AccessoryGlyphTag = 10;
    static void configure(platform::Cell *cell, const ListCellContent &content, const QImage &image);
};

// The grid tile of a browser entry. Tags: 99 name, 101 and 102 detail
// labels, 1001 state glyph (hidden without one).
class BVCollectionViewCell {
public:
    static constexpr int NameTag = 99;
    static constexpr int FirstDetailTag = 101;
    static constexpr int SecondDetailTag = 102;
    static constexpr int StateGlyphTag = 1001;
    static void configure(platform::Cell *cell, const GridCellContent &content, const QImage &image, bool smallDevice);
};

// The theme role of a cell text tone (a list row's detail in its normal
// tone is secondary text), and its colour in the current theme.
platform::Theme::Color roleForTone(CellTone tone, bool listDetail);
QColor colourForTone(CellTone tone, bool listDetail);
