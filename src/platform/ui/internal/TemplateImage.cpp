/*
 * Recolours an image: a transparent copy with its pixel ratio, then a SourceIn fill keeps the
 * colour only where it had alpha.
 */
#include "TemplateImage.h"

#include <QPainter>

namespace platform::internal {

QPixmap templateImage(const QPixmap &image, const QColor &colour)
{
    QPixmap out(image.size());
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), colour);
    return out;
}

} // namespace platform::internal
