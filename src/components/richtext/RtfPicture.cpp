/*
 * Collects one picture's settings and bytes as the parser meets them, then turns them into an
 * image and a size to show. Hex text is folded two digits to a byte through m_nibble, which
 * carries a lone high half from one appendHex() call to the next; binary runs are appended as they
 * come. decode() learns the picture's own size before reading any pixels and refuses it past
 * maxPixels. It asks the reader for a smaller image when shownSize() is less than half the own
 * size. pngGroup() goes the other way and writes an image back out as a \pict group.
 */
#include "RtfPicture.h"

#include "RtfUnits.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

// At 1440 twips an inch, 22 inches is 31680; goal sizes are clamped to it.
constexpr int kMaxTwips = 31680; // 22 inches

// Gives the value of a hex digit in either case, and -1 for anything else, which appendHex()
// skips.
int nibbleOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// A negative side leaves its stored value unchanged; any other is capped at 1 << 20 (1048576).
void RtfPicture::setSourceSize(int width, int height)
{
    if (width >= 0)
        m_sourceWidth = std::clamp(width, 0, 1 << 20);
    if (height >= 0)
        m_sourceHeight = std::clamp(height, 0, 1 << 20);
}

// Each call sets only one side, chosen by `width`, and the other argument is ignored.
void RtfPicture::setGoalSize(int widthTwips, int heightTwips, bool width)
{
    if (width)
        m_goalWidth = std::clamp(widthTwips, 0, kMaxTwips);
    else
        m_goalHeight = std::clamp(heightTwips, 0, kMaxTwips);
}

// Clamping to 1..1000 keeps a zero or negative scale from a file from collapsing the picture.
void RtfPicture::setScale(int percent, bool horizontal)
{
    const int value = std::clamp(percent, 1, 1000);
    (horizontal ? m_scaleX : m_scaleY) = value;
}

void RtfPicture::appendHex(const char *from, const char *to)
{
    // Two hex digits a byte; runs of data are long, so no per-byte allocation.
    m_bytes.reserve(m_bytes.size() + (to - from) / 2 + 1);
    for (const char *p = from; p < to; ++p) {
        const int v = nibbleOf(*p);
        if (v < 0)
            continue;
        // An odd digit waits in m_nibble, even across calls: "ab", then "c", then "d" give the
        // bytes 0xab and 0xcd.
        if (m_nibble < 0) {
            m_nibble = v;
        } else {
            m_bytes.append(char(m_nibble << 4 | v));
            m_nibble = -1;
        }
    }
}

void RtfPicture::appendBinary(const char *from, qsizetype count)
{
    m_bytes.append(from, count);
}

QImage RtfPicture::decode(qint64 maxPixels, qint64 &pixelBudget)
{
    if (m_bytes.isEmpty())
        return {};
    // Only PNG and JPEG are decoded; every other kind returns a null image and is left to
    // shownSize() for its box.
    const char *format = m_kind == Kind::Png ? "png" : m_kind == Kind::Jpeg ? "jpeg" : nullptr;
    if (!format)
        return {};
    QBuffer buffer;
    buffer.setData(m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    // size() is asked before read(), so the own-size limit is checked before any pixels are
    // decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // The own size is stored even when the picture is refused just below, so ownSize() still
    // answers for it.
    m_ownSize = size;
    if (qint64(size.width()) * size.height() > maxPixels)
        return {};
    // Decoded no larger than twice the size it is shown at: a photo shown
    // small costs little memory.
    QSize decoded = size;
    const QSizeF shown = shownSize(size);
    // For a 3000 x 2000 photo shown at 300 x 200, most is 600 x 400, so only 240000 pixels are
    // decoded instead of 6000000.
    const QSize most(int(std::ceil(shown.width() * 2)), int(std::ceil(shown.height() * 2)));
    if (decoded.width() > most.width() || decoded.height() > most.height()) {
        decoded.scale(most, Qt::KeepAspectRatio);
        // Scaling a very thin picture down could round one side to 0; expandedTo keeps both sides
        // at least 1.
        decoded = decoded.expandedTo(QSize(1, 1));
        reader.setScaledSize(decoded);
    }
    const qint64 pixels = qint64(decoded.width()) * decoded.height();
    // The budget is checked against the decoded size, not the own size, and it is lessened only
    // when read() succeeds.
    if (pixels > pixelBudget)
        return {};
    QImage image = reader.read();
    if (!image.isNull())
        pixelBudget -= pixels;
    return image;
}

QSizeF RtfPicture::shownSize(const QSize &decoded) const
{
    double width = 0;
    double height = 0;
    // Goal sizes count only when both are set; otherwise the decoded size, and failing that the
    // source size, is used.
    if (m_goalWidth > 0 && m_goalHeight > 0) {
        width = RtfUnits::pixelsOfTwips(m_goalWidth);
        height = RtfUnits::pixelsOfTwips(m_goalHeight);
    } else if (!decoded.isEmpty()) {
        width = decoded.width();
        height = decoded.height();
    } else if (m_kind == Kind::Wmf || m_kind == Kind::Emf) {
        // Metafiles give their size in hundredths of a millimetre.
        width = m_sourceWidth / 2540.0 * 96.0;
        height = m_sourceHeight / 2540.0 * 96.0;
    } else {
        width = m_sourceWidth;
        height = m_sourceHeight;
    }
    width = width * m_scaleX / 100.0;
    height = height * m_scaleY / 100.0;
    // When either side falls below one pixel, both become 16, so a picture with no usable size
    // still shows as a small box.
    if (width < 1 || height < 1)
        width = height = 16;
    return {std::clamp(width, 1.0, double(MaxShownPixels)), std::clamp(height, 1.0, double(MaxShownPixels))};
}

QByteArray RtfPicture::pngGroup(const QImage &image, const QSizeF &shown)
{
    QByteArray png;
    {
        // The inner scope closes the buffer before png is used below.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // \picw and \pich carry the image's own pixel size; the goal words carry the shown size,
    // turned back into twips.
    QByteArray out = "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
                     QByteArray::number(image.height()) + "\\picwgoal" +
                     QByteArray::number(RtfUnits::twipsOfPixels(shown.width())) + "\\pichgoal" +
                     QByteArray::number(RtfUnits::twipsOfPixels(shown.height())) + "\n";
    const QByteArray hex = png.toHex();
    out.reserve(out.size() + hex.size() + hex.size() / 128 + 4);
    // The hex text is cut into lines of 128 characters (64 bytes). The reserve above counts one
    // newline per line plus the closing brace.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        out += QByteArrayView(hex).sliced(i, std::min<qsizetype>(128, hex.size() - i));
        out += '\n';
    }
    out += '}';
    return out;
}
