#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

/*
 * One picture of an RTF file (the data of a \pict group): its format, sizes
 * and bytes, and what the editor shows of it. PNG and JPEG are decoded; other
 * formats (Windows and enhanced metafiles, device-independent bitmaps) are
 * shown as a grey box of the picture's size. Every number a file gives is
 * clamped: goal sizes to 22 inches, scales to 1..1000 percent, the shown size
 * to MaxShownPixels on each side.
 */
class RtfPicture {
public:
    enum class Kind { Unknown, Png, Jpeg, Emf, Wmf, Other };
    static constexpr int MaxShownPixels = 4000;

    void setKind(Kind kind) { m_kind = kind; }
    Kind kind() const { return m_kind; }
    void setSourceSize(int width, int height); // \picw, \pich
    void setGoalSize(int widthTwips, int heightTwips, bool width);
    void setScale(int percent, bool horizontal);
    // Hexadecimal text of the group; anything but hex digits is passed over.
    void appendHex(const char *from, const char *to);
    void appendBinary(const char *from, qsizetype count);
    const QByteArray &bytes() const { return m_bytes; }

    // Decodes the picture when its format allows and its own size is at most
    // `maxPixels`, at no more than twice the size it is shown at, when that
    // fits `pixelBudget` (which it then lessens); a null image otherwise.
    QImage decode(qint64 maxPixels, qint64 &pixelBudget);
    // The picture's own size in pixels, once decode() has read it.
    QSize ownSize() const { return m_ownSize; }
    // The size to show in 96-dpi pixels, from the goal size and scale, else
    // from the picture's own size (`decoded`, empty when not decoded) or the
    // source size.
    QSizeF shownSize(const QSize &decoded) const;

    // A \pict group holding `image` as PNG, shown at `shown` pixels.
    static QByteArray pngGroup(const QImage &image, const QSizeF &shown);

private:
    Kind m_kind = Kind::Unknown;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    int m_goalWidth = 0; // twips
    int m_goalHeight = 0;
    int m_scaleX = 100;
    int m_scaleY = 100;
    QByteArray m_bytes;
    int m_nibble = -1; // the high half of a byte whose low half is still to come
    QSize m_ownSize;
};
