/*
 * Replays an edit list on pixels. render() brings the source to a 32-bit format, copies the edited
 * frame out with extractFrame, then applies the colour adjustment and paints strokes and text.
 * renderProxy() instead draws the proxy through a QPainter transform built from the frame, then
 * runs the same two steps. Drawings come last, so adjustments never recolour them.
 */
#include "ImageEditRenderer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The pixel loops treat each pixel as one 32-bit word, so only these formats are handled directly.
bool is32Bit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// Copies the frame out of the source pixel by pixel: with quarter turns,
// flips and crops every output row walks the source along a row or a column.
QImage extractFrame(const QImage &source, const ImageFrame &frame)
{
    const QSize size = frame.size();
    QImage out(size, source.format());
    if (out.isNull())
        return out;
    const QTransform back = frame.frameToSource();
    // stride is counted in 32-bit pixels, so one source row down is +stride and one column right
    // is +1.
    const qsizetype stride = source.bytesPerLine() / 4;
    const auto *base = reinterpret_cast<const quint32 *>(source.constBits());
    for (int y = 0; y < size.height(); ++y) {
        // The centres of this row's first two output pixels, mapped back to the source, give the
        // per-pixel step: a difference of (0,1) steps one source row, and (-1,0) steps one pixel
        // back.
        const QPointF p0 = back.map(QPointF(0.5, y + 0.5));
        const QPointF p1 = back.map(QPointF(1.5, y + 0.5));
        const qsizetype sx = qsizetype(std::floor(p0.x()));
        const qsizetype sy = qsizetype(std::floor(p0.y()));
        const qsizetype step = qsizetype(std::lround(p1.y() - p0.y())) * stride + std::lround(p1.x() - p0.x());
        const quint32 *src = base + sy * stride + sx;
        auto *dst = reinterpret_cast<quint32 *>(out.scanLine(y));
        // A step of 1 means the row is a contiguous source run, copied in one call.
        if (step == 1) {
            memcpy(dst, src, size_t(size.width()) * sizeof(quint32));
            continue;
        }
        for (int x = 0; x < size.width(); ++x, src += step)
            dst[x] = *src;
    }
    return out;
}

} // namespace

QImage ImageEditRenderer::render(const QImage &source, const ImageEditList &edits)
{
    if (source.isNull())
        return {};
    QImage converted;
    const QImage *input = &source;
    // Other formats are converted into a temporary, keeping alpha when the source has it.
    if (!is32Bit(source.format())) {
        converted = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        input = &converted;
    }
    const ImageFrame frame = edits.frame();
    QImage out = extractFrame(*input, frame);
    converted = QImage();
    if (out.isNull())
        return out;
    applyAdjustment(out, edits.adjustment());
    paintDrawings(out, edits, 1.0);
    return out;
}

QImage ImageEditRenderer::renderProxy(const QImage &proxy, const ImageEditList &edits, const ImageEdit::Adjust *adjust)
{
    if (proxy.isNull() || edits.sourceSize().isEmpty())
        return {};
    // Proxy pixels per source pixel, taken from widths alone. Example: a 1000-wide proxy of a
    // 4000-wide source gives 0.25, so a 2000×1500 frame renders at 500×375.
    const double scale = double(proxy.width()) / edits.sourceSize().width();
    const ImageFrame frame = edits.frame();
    const QSize size(std::max(1, int(std::lround(frame.size().width() * scale))),
                     std::max(1, int(std::lround(frame.size().height() * scale))));
    QImage out(size, proxy.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The left factor applies first: a proxy point is scaled up to source pixels, carried into
        // the frame, then scaled down to output pixels.
        painter.setTransform(QTransform::fromScale(1 / scale, 1 / scale) * frame.sourceToFrame() *
                             QTransform::fromScale(scale, scale));
        painter.drawImage(0, 0, proxy);
    }
    applyAdjustment(out, adjust ? *adjust : edits.adjustment());
    paintDrawings(out, edits, scale);
    return out;
}

void ImageEditRenderer::applyAdjustment(QImage &image, const ImageEdit::Adjust &adjust)
{
    if (adjust.isIdentity() || !is32Bit(image.format()))
        return;
    // One table serves all three channels. Example: contrast 0.5, brightness 0.1, v = 200 gives
    // (0.784 - 0.5) × 1.5 + 0.5 + 0.1 = 1.026; × 255 ≈ 262, clamped to 255.
    std::array<int, 256> lut{};
    const double gain = 1.0 + std::clamp(adjust.contrast, -1.0, 1.0);
    const double offset = std::clamp(adjust.brightness, -1.0, 1.0);
    for (int v = 0; v < 256; ++v)
        lut[v] = std::clamp(int(std::lround(((v / 255.0 - 0.5) * gain + 0.5 + offset) * 255.0)), 0, 255);
    // Saturation in 1/256 steps: 256 keeps the colour, 0 leaves grey.
    const int saturation = int(std::lround(256 * (1.0 + std::clamp(adjust.saturation, -1.0, 1.0))));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            int r = lut[qRed(p)], g = lut[qGreen(p)], b = lut[qBlue(p)];
            if (saturation != 256) {
                // The weights sum to 256, so the shift yields a 0–255 grey. Each channel's
                // distance from it is scaled by saturation/256, so 0 gives pure grey and 512
                // doubles the distance before clamping.
                const int grey = (r * 77 + g * 150 + b * 29) >> 8;
                r = std::clamp(grey + (((r - grey) * saturation) >> 8), 0, 255);
                g = std::clamp(grey + (((g - grey) * saturation) >> 8), 0, 255);
                b = std::clamp(grey + (((b - grey) * saturation) >> 8), 0, 255);
            }
            line[x] = qRgba(r, g, b, qAlpha(p));
        }
    }
}

void ImageEditRenderer::paintDrawings(QImage &image, const ImageEditList &edits, double scale)
{
    // Each drawing goes from its own frame to source pixels via frameToSource, then through the
    // current frame and the output scale, so a line drawn before a crop or turn follows it.
    const QTransform toOutput = edits.frame().sourceToFrame() * QTransform::fromScale(scale, scale);
    QPainter painter;
    for (const auto &op : edits.applied()) {
        if (const auto *stroke = std::get_if<ImageEdit::Stroke>(&op)) {
            if (stroke->points.isEmpty())
                continue;
            // The painter is opened only at the first drawing.
            if (!painter.isActive()) {
                painter.begin(&image);
                painter.setRenderHint(QPainter::Antialiasing);
            }
            painter.setTransform(stroke->frameToSource * toOutput);
            QPen pen(stroke->color, stroke->width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(pen);
            if (stroke->points.size() == 1)
                painter.drawPoint(stroke->points.first());
            else
                painter.drawPolyline(stroke->points);
        } else if (const auto *text = std::get_if<ImageEdit::Text>(&op)) {
            if (text->text.isEmpty())
                continue;
            if (!painter.isActive()) {
                painter.begin(&image);
                painter.setRenderHint(QPainter::Antialiasing);
            }
            painter.setTransform(text->frameToSource * toOutput);
            QFont font = painter.font();
            font.setPixelSize(std::max(1, int(std::lround(text->pixelSize))));
            painter.setFont(font);
            painter.setPen(text->color);
            painter.drawText(text->position, text->text);
        }
    }
}
