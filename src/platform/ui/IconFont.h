#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace platform {

// Glyphs of the icon font drawn into images by code point. The font file is
// looked up once: $<prefix>_ICON_FONT (see AppIdentity), then npm/node_modules/ionicons/fonts/
// ionicons.ttf beside or one folder above the executable's folder. Without
// it every glyph is an empty (transparent) image and a warning is printed once.
class IconFont {
public:
    // The glyph at `pointSize` pixels, centred in an image of `imageSize`
    // (default: a square fitting the glyph).
    static QPixmap image(char32_t codePoint, qreal pointSize, const QColor &color, QSize imageSize = {});
    static bool isAvailable();
    static QString family();
    // Where the font was found; empty when it was not.
    static QString fontPath();
};

} // namespace platform
