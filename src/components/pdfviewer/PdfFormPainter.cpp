/*
 * Draws a page's form fields onto the image the PDF engine rendered for that page. pageToImage
 * maps PDF user space, through the page's rotation, onto the image pixels. paint then gives each
 * field a frame with its top left at the origin, y downwards and one unit per point, clips to the
 * field and calls paintField. paintField fills the background and border, then draws a mark, list
 * rows or text, with sizes from fontFor and fittedSize.
 */
#include "PdfFormPainter.h"

#include "PdfFormFields.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kPadding = 2;           // points between a field's edge and its text
constexpr qreal kMultilineFontSize = 12; // an automatic size in a field of many lines
constexpr qreal kSmallestFontSize = 4;
// The paper's own colour for a chosen row of a list box, as forms draw it.
const QColor kChosenRow(153, 193, 218);

// The form's standard fonts by the names forms give them; anything else
// shows in a sans-serif face.
QFont fontFor(const QString &name, qreal size, const QPaintDevice *device)
{
    QFont font;
    if (name.startsWith(QLatin1String("Cour"), Qt::CaseInsensitive)) {
        font.setFamily(QStringLiteral("Monospace"));
        font.setStyleHint(QFont::Monospace);
    } else if (name.startsWith(QLatin1String("Ti"), Qt::CaseInsensitive)) {
        font.setFamily(QStringLiteral("Serif"));
        font.setStyleHint(QFont::Serif);
    } else {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    // One unit of the field's frame is a point: a size in points is that
    // many units tall whatever the device's resolution.
    const qreal dpi = device ? device->logicalDpiY() : 72;
    // Converts points to a device point size so the glyphs end up `size` painter units tall. At 96
    // dpi, size 12 becomes 9 pt, which is 12 pixels, that is 12 units before the transform.
    font.setPointSizeF(std::max<qreal>(0.5, size * 72.0 / dpi));
    return font;
}

// The size that fits `text` on one line of `box`: the height's, smaller
// when the text is too wide.
qreal fittedSize(const QString &text, const QString &fontName, const QSizeF &box, const QPaintDevice *device)
{
    // The automatic size leaves room for line spacing: a box 20 tall gives 16. If the text at 16
    // is 200 wide in a 100-wide box, the size drops to 8, never below 4.
    qreal size = std::max(kSmallestFontSize, box.height() / 1.25);
    if (!text.isEmpty()) {
        const qreal width = QFontMetricsF(fontFor(fontName, size, device)).horizontalAdvance(text);
        if (width > box.width() && width > 0)
            size = std::max(kSmallestFontSize, size * box.width() / width);
    }
    return size;
}

Qt::Alignment horizontal(int alignment)
{
    return alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
}

void paintMark(QPainter &painter, QChar mark, const QRectF &frame, const QColor &colour)
{
    // The mark fills a centred square 70% of the frame's shorter side.
    const qreal side = std::min(frame.width(), frame.height()) * 0.7;
    const QRectF box(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    switch (mark.unicode()) {
    case 'l': // dot
        painter.drawEllipse(box.adjusted(side * 0.15, side * 0.15, -side * 0.15, -side * 0.15));
        return;
    case 'n': // square
        painter.drawRect(box.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1));
        return;
    case 'u': { // diamond
        const QPointF c = box.center();
        painter.drawPolygon(QPolygonF({QPointF(c.x(), box.top()), QPointF(box.right(), c.y()),
                                       QPointF(c.x(), box.bottom()), QPointF(box.left(), c.y())}));
        return;
    }
    default: break;
    }
    // Line marks use a stroke 14% of the mark's side, so they scale with the field.
    QPen pen(colour, side * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (mark == QLatin1Char('8')) { // cross
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        return;
    }
    QPainterPath check; // '4' and anything else: a check mark
    check.moveTo(box.left() + side * 0.05, box.top() + side * 0.55);
    check.lineTo(box.left() + side * 0.38, box.bottom() - side * 0.08);
    check.lineTo(box.right() - side * 0.02, box.top() + side * 0.1);
    painter.drawPath(check);
}

} // namespace

QTransform PdfFormPainter::pageToImage(const PdfPageForm &form, QSize imageSize)
{
    const QRectF box = form.box;
    const qreal w = box.width();
    const qreal h = box.height();
    // User space to the upright page, its top left at (0, 0), y downwards.
    const QTransform upright(1, 0, 0, -1, -box.left(), box.top() + h);
    QTransform turn;
    switch (form.rotation) {
    // A clockwise quarter turn: (x, y) goes to (h - y, x), so the upright top left (0, 0) lands at
    // the top right (h, 0) of the turned page.
    case 90: turn = QTransform(0, 1, -1, 0, h, 0); break;
    case 180: turn = QTransform(-1, 0, 0, -1, w, h); break;
    case 270: turn = QTransform(0, -1, 1, 0, 0, w); break;
    default: break;
    }
    // For 90 and 270 degrees the turned page is h wide and w tall.
    const QSizeF shown = form.rotation % 180 ? QSizeF(h, w) : QSizeF(w, h);
    // Each axis is scaled on its own so the page fills imageSize exactly.
    const QTransform scale = QTransform::fromScale(imageSize.width() / shown.width(), imageSize.height() / shown.height());
    // Qt applies the leftmost transform first: upright, then turn, then scale.
    return upright * turn * scale;
}

void PdfFormPainter::paint(QPainter &painter, const PdfPageForm &form, QSize imageSize)
{
    if (form.box.isEmpty() || imageSize.isEmpty())
        return;
    const QTransform toImage = pageToImage(form, imageSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PdfFormField &field : form.fields) {
        // The field's own frame: its top left corner at the origin, y
        // downwards, one unit a point.
        painter.setTransform(QTransform(1, 0, 0, -1, field.rect.left(), field.rect.bottom()) * toImage);
        painter.setClipRect(QRectF(QPointF(0, 0), field.rect.size()));
        paintField(painter, field);
        // Clipping is turned off so that the next field's clip is not intersected with this one.
        painter.setClipping(false);
    }
    painter.restore();
}

void PdfFormPainter::paintField(QPainter &painter, const PdfFormField &field)
{
    const QRectF frame(QPointF(0, 0), field.rect.size());
    if (field.background.isValid())
        painter.fillRect(frame, field.background);
    // Text keeps kPadding plus the full border width from the edge. The border is drawn half a
    // width inside the frame so the clip does not cut it.
    qreal inset = kPadding;
    if (field.border.isValid() && field.borderWidth > 0) {
        const qreal half = field.borderWidth / 2;
        painter.setPen(QPen(field.border, field.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame.adjusted(half, half, -half, -half));
        inset += field.borderWidth;
    }
    const QRectF inner = frame.adjusted(inset, inset, -inset, -inset);
    // A field too small for its inset shows only its background and border, including check boxes
    // and radio buttons.
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    const QPaintDevice *device = painter.device();
    painter.setPen(field.textColor);

    switch (field.kind) {
    case PdfFormField::Kind::CheckBox:
    case PdfFormField::Kind::RadioButton:
        if (field.on)
            paintMark(painter, field.mark, frame, field.textColor);
        return;
    case PdfFormField::Kind::ListBox: {
        const qreal size = field.fontSize > 0 ? field.fontSize : kMultilineFontSize;
        const QFont font = fontFor(field.fontName, size, device);
        painter.setFont(font);
        // Rows are one font line tall and start at the inner top. Drawing stops at the first row
        // that starts below the inner area, and the clip cuts a partly visible last row.
        const qreal line = QFontMetricsF(font).height();
        qreal y = inner.top();
        for (const QString &option : field.options) {
            if (y > inner.bottom())
                break;
            const QRectF row(frame.left(), y, frame.width(), line);
            if (field.chosen.contains(option))
                painter.fillRect(row, kChosenRow);
            painter.setPen(field.textColor);
            painter.drawText(row.adjusted(inset, 0, -inset, 0), Qt::AlignVCenter | horizontal(field.alignment), option);
            y += line;
        }
        return;
    }
    default: break;
    }

    QString text = field.text;
    if (field.password)
        text = QString(text.size(), QChar(0x2022));
    if (text.isEmpty())
        return;
    if (field.multiline) {
        const qreal size = field.fontSize > 0 ? field.fontSize : kMultilineFontSize;
        painter.setFont(fontFor(field.fontName, size, device));
        painter.drawText(inner, Qt::AlignTop | horizontal(field.alignment) | Qt::TextWordWrap, text);
        return;
    }
    // A single-line field shows line breaks as spaces.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (field.comb) {
        // The reader only sets comb with maxLength > 0. A field 100 wide with maxLength 5 has
        // 20-wide cells, and characters past maxLength are not drawn.
        const qreal cell = frame.width() / field.maxLength;
        // With empty text, fittedSize sizes by the cell's height alone.
        const qreal size = field.fontSize > 0 ? field.fontSize : fittedSize({}, field.fontName, QSizeF(cell, inner.height()), device);
        painter.setFont(fontFor(field.fontName, size, device));
        for (int i = 0; i < std::min<int>(int(text.size()), field.maxLength); ++i)
            painter.drawText(QRectF(i * cell, 0, cell, frame.height()), Qt::AlignCenter, text.at(i));
        return;
    }
    const Qt::Alignment align =
        (field.kind == PdfFormField::Kind::PushButton ? Qt::AlignHCenter : horizontal(field.alignment)) | Qt::AlignVCenter;
    const qreal size = field.fontSize > 0 ? field.fontSize : fittedSize(text, field.fontName, inner.size(), device);
    painter.setFont(fontFor(field.fontName, size, device));
    // Text is centred vertically on the whole frame height but kept within the inner width.
    painter.drawText(QRectF(inner.left(), frame.top(), inner.width(), frame.height()), align, text);
}
