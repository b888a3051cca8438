#include "RtfWriter.h"

#include "RtfDocumentHead.h"
#include "RtfListTable.h"
#include "RtfPicture.h"
#include "RtfUnits.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The number follows the word with no separator, e.g. ("\\fs", 24) gives "\fs24". The next control
// word or an explicit space must end it.
void appendNumber(QByteArray &out, const char *word, long long value)
{
    out += word;
    out += QByteArray::number(value);
}

void appendText(QByteArray &out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        // Backslash and braces are RTF syntax. Left unescaped, they would start a control word or
        // open or close a group.
        case '\\':
            out += "\\\\";
            continue;
        case '{':
            out += "\\{";
            continue;
        case '}':
            out += "\\}";
            continue;
        case '\t':
            out += "\\tab ";
            continue;
        // A line break inside a paragraph, whether '\n' or U+2028, becomes \line. Paragraph ends
        // come from block structure, never from the text.
        case '\n':
        case 0x2028:
            out += "\\line ";
            continue;
        // A no-break space is written as the RTF control symbol \~.
        case 0x00A0:
            out += "\\~";
            continue;
        case 0xFFFC: // an object's place holder: objects are written on their own
            continue;
        default:
            break;
        }
        // Printable ASCII is copied as is. Control characters below 0x20 other than tab and
        // newline match neither branch and are dropped.
        if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x80) {
            appendNumber(out, "\\u", qint16(u));
            out += '?';
        }
    }
}

// The font and colour tables, starting from the ones the document was read
// with so that groups kept as read still name the right entries.
class Tables {
public:
    // Read fonts keep their own indices, and each index is marked used so new fonts never reuse
    // it. When two read fonts share a name, the first one's index is the one new text refers to.
    Tables(const QTextDocument &document, const RtfDocumentHead &head)
        : m_defaultFamily(document.defaultFont().family())
    {
        for (const RtfDocumentHead::Font &f : head.fonts) {
            m_fonts.append(f);
            m_usedFonts.insert(f.index);
            if (!m_fontIndex.contains(f.name))
                m_fontIndex.insert(f.name, f.index);
        }
        // The colour list always has an entry 0, an invalid QColor when nothing was read, because
        // index 0 means the automatic colour.
        m_colors = head.colors.isEmpty() ? QList<QColor>{QColor()} : head.colors;
        for (int i = 0; i < m_colors.size(); ++i) {
            // Index 0 and invalid entries are never put in the lookup, so a format colour equal to
            // entry 0 gets a new index instead of turning automatic. For a repeated RGB, only the
            // first index is used. Alpha is masked off throughout.
            if (m_colors[i].isValid() && i > 0 && !m_colorIndex.contains(m_colors[i].rgb() & 0xFFFFFF))
                m_colorIndex.insert(m_colors[i].rgb() & 0xFFFFFF, i);
        }
        // Computed last because fontIndex may append the document's default family to the table.
        m_defaultIndex = fontIndex(m_defaultFamily);
    }

    // Uses the first family the format names. With no family, or an empty one, the document's
    // default family is used.
    QString family(const QTextCharFormat &format) const
    {
        const QStringList families = format.fontFamilies().toStringList();
        return families.isEmpty() || families.first().isEmpty() ? m_defaultFamily : families.first();
    }

    // For a family not yet in the table, the search below picks the lowest free number. If the
    // read fonts use 0, 1 and 3, new families get 2 and then 4. m_nextFont only grows, so each
    // search resumes where the last one stopped.
    int fontIndex(const QString &family)
    {
        auto it = m_fontIndex.find(family);
        if (it == m_fontIndex.end()) {
            // The lowest number the table does not use yet.
            while (m_usedFonts.contains(m_nextFont))
                ++m_nextFont;
            // New fonts are recorded with charset 0.
            m_usedFonts.insert(m_nextFont);
            it = m_fontIndex.insert(family, m_nextFont);
            m_fonts.append({m_nextFont, family, 0});
        }
        return *it;
    }
    int defaultIndex() const { return m_defaultIndex; }

    // 0 is the automatic colour.
    int colorIndex(const QBrush &brush)
    {
        // No brush means no colour was set, so callers write no \cf, \chcbpat or \brdrcf.
        if (brush.style() == Qt::NoBrush)
            return 0;
        // New colours are appended, so the indices of the colours read in, which kept groups may
        // name, never shift.
        const QRgb rgb = brush.color().rgb() & 0xFFFFFF;
        auto it = m_colorIndex.find(rgb);
        if (it == m_colorIndex.end()) {
            it = m_colorIndex.insert(rgb, int(m_colors.size()));
            m_colors.append(QColor(rgb));
        }
        return *it;
    }

    // Must run after the whole body has been written, since writing the body is what adds the
    // fonts and colours used.
    void write(QByteArray &out) const
    {
        out += "{\\fonttbl";
        QList<RtfDocumentHead::Font> fonts = m_fonts;
        // Sorted because added fonts may fill gaps below read ones, for example a new font 2
        // placed between fonts 1 and 3.
        std::sort(fonts.begin(), fonts.end(),
                  [](const RtfDocumentHead::Font &a, const RtfDocumentHead::Font &b) { return a.index < b.index; });
        for (const RtfDocumentHead::Font &f : fonts) {
            appendNumber(out, "{\\f", f.index);
            appendNumber(out, "\\fnil\\fcharset", f.charset);
            out += ' ';
            appendText(out, f.name);
            out += ";}";
        }
        out += "}\n{\\colortbl";
        // A colour's index is its position in the list. An invalid entry, such as the automatic
        // slot 0, writes only its ';' so later indices stay aligned.
        for (const QColor &c : m_colors) {
            if (c.isValid()) {
                appendNumber(out, "\\red", c.red());
                appendNumber(out, "\\green", c.green());
                appendNumber(out, "\\blue", c.blue());
            }
            out += ';';
        }
        out += "}\n";
    }

private:
    QString m_defaultFamily;
    QList<RtfDocumentHead::Font> m_fonts;
    QHash<QString, int> m_fontIndex;
    QSet<int> m_usedFonts;
    int m_nextFont = 0;
    int m_defaultIndex = 0;
    QList<QColor> m_colors;
    QHash<QRgb, int> m_colorIndex;
};

// Single-use: one Writer serialises one document through run.
class Writer {
public:
    // m_tables is built from m_head, which only works because m_head is declared before m_tables,
    // and members are initialised in declaration order.
    explicit Writer(const QTextDocument &document)
        : m_document(document), m_head(RtfDocumentHead::of(document)), m_tables(document, m_head)
    {
    }

    // The body is produced first into its own buffer, because it fills the font, colour and list
    // tables the header has to contain.
    QByteArray run()
    {
        QByteArray body;
        // A size hint only: one byte per character plus some room per block for control words.
        body.reserve(qsizetype(m_document.characterCount()) + 64 * m_document.blockCount());
        writeFrame(body, m_document.rootFrame(), false);

        QByteArray out;
        out.reserve(body.size() + m_head.kept.size() + m_head.layout.size() + 1024);
        // Falls back to code page 1252 when the read document gave none.
        appendNumber(out, "{\\rtf1\\ansi\\ansicpg", m_head.codePage > 0 ? m_head.codePage : 1252);
        // Keeps the read default font when fonts were read. Otherwise it points \deff at the
        // document's default family, which the Tables constructor has already added.
        appendNumber(out, "\\deff", m_head.fonts.isEmpty() ? m_tables.defaultIndex() : m_head.defaultFont);
        out += "\\uc1\n";
        m_tables.write(out);
        // Groups kept from reading, such as the stylesheet or headers, are copied byte for byte.
        // They follow the tables so their font and colour numbers resolve.
        out += m_head.kept;
        writeListTables(out);
        if (!m_head.layout.isEmpty()) {
            out += m_head.layout;
            out += '\n';
        }
        out += body;
        out += "\n}\n";
        return out;
    }

private:
    // ---- frames and tables ----

    void writeFrame(QByteArray &out, QTextFrame *frame, bool inTable)
    {
        // Visits child frames and blocks in document order.
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                // Only a table at the top level becomes an RTF table. A table met inside a cell is
                // walked as plain in-table paragraphs.
                if (auto *table = qobject_cast<QTextTable *>(child); table && !inTable)
                    writeTable(out, table);
                else
                    writeFrame(out, child, inTable); // a table inside a cell: its paragraphs
                continue;
            }
            const QTextBlock block = it.currentBlock();
            // Inside a table, every block is written, because the cell count must not change.
            if (!inTable && skipsBlock(block))
                continue;
            writeBlock(out, block, inTable);
            if (inTable)
                continue; // the cell decides what ends it
            // The last block of the document is left open. A \par after it would add one more
            // empty paragraph when the file is read back.
            if (block != m_document.lastBlock())
                out += "\\par\n";
        }
    }

    // Qt keeps an empty paragraph before a table that opens the document;
    // the reader makes it again.
    bool skipsBlock(const QTextBlock &block) const
    {
        // Only the document's first block is a candidate, and only when it is empty (length 1 is
        // just its separator) and not a list item.
        if (block != m_document.firstBlock() || block.length() > 1 || block.textList())
            return false;
        const QTextBlock next = block.next();
        // The block must be directly followed by a table cell for the skip to apply.
        return next.isValid() && QTextCursor(next).currentTable() != nullptr;
    }

    // Width in twips of one column. A fixed 100 px gives 1500. 25% of an assumed 6.5-inch text
    // width gives 2340. A variable width splits that width evenly, e.g. 3120 each for three
    // columns.
    static int twipsOfLength(const QTextLength &length, int columns)
    {
        constexpr int pageText = 9360; // 6.5 inches
        switch (length.type()) {
        case QTextLength::FixedLength:
            // Clamped to at least 1 so that right edges always increase.
            return std::max(1, RtfUnits::twipsOfPixels(length.rawValue()));
        case QTextLength::PercentageLength:
            return std::max(1, int(pageText * length.rawValue() / 100.0));
        default:
            return pageText / std::max(1, columns);
        }
    }

    // Writes one border word with style, width and colour, or nothing at all for a zero width or a
    // None style.
    void writeBorder(QByteArray &out, const char *side, double width, QTextFrameFormat::BorderStyle style,
                     const QBrush &brush)
    {
        if (width <= 0 || style == QTextFrameFormat::BorderStyle_None)
            return;
        out += side;
        // Solid, and every style without its own RTF word (inset, outset, groove, ridge), becomes
        // \brdrs.
        switch (style) {
        case QTextFrameFormat::BorderStyle_Double: out += "\\brdrdb"; break;
        case QTextFrameFormat::BorderStyle_Dotted: out += "\\brdrdot"; break;
        case QTextFrameFormat::BorderStyle_Dashed: out += "\\brdrdash"; break;
        default: out += "\\brdrs"; break;
        }
        // Pixels to twips, clamped to 1–75. 2 px gives 30; 10 px would give 150 and is cut to 75.
        appendNumber(out, "\\brdrw", std::clamp(RtfUnits::twipsOfPixels(width), 1, 75));
        if (const int color = m_tables.colorIndex(brush))
            appendNumber(out, "\\brdrcf", color);
    }

    // Writes each row as a full RTF row definition followed by its cells' content. Every row
    // shares the same column edges.
    void writeTable(QByteArray &out, QTextTable *table)
    {
        const QTextTableFormat format = table->format();
        const int columns = table->columns();
        const QList<QTextLength> widths = format.columnWidthConstraints();
        // Cumulative right edges. Widths of 2000 and 3000 give \cellx2000 and \cellx5000.
        std::vector<int> rights;
        int right = 0;
        for (int c = 0; c < columns; ++c) {
            // Columns beyond the constraint list get a default QTextLength, which is variable, and
            // so take the even share.
            right += twipsOfLength(c < widths.size() ? widths[c] : QTextLength(), columns);
            rights.push_back(right);
        }
        const double tableBorder = format.border();
        // RTF needs the row definition repeated before each row, so \trowd and the cell
        // definitions are written again for every row.
        for (int r = 0; r < table->rows(); ++r) {
            out += "\\trowd";
            // The table's cell padding becomes the row gap. A negative padding is treated as 0.
            appendNumber(out, "\\trgaph", RtfUnits::twipsOfPixels(std::max(0.0, format.cellPadding())));
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // cellAt returns the spanning cell for every grid position. A position whose cell
                // starts in an earlier row is covered vertically, and the cell's own first row
                // gets \clvmgf.
                if (cell.row() != r)
                    out += "\\clvmrg";
                else if (cell.rowSpan() > 1)
                    out += "\\clvmgf";
                // The same holds across columns: covered positions get \clmrg and the owner gets
                // \clmgf. Every grid position still gets its own \cellx.
                if (cell.column() != c)
                    out += "\\clmrg";
                else if (cell.columnSpan() > 1)
                    out += "\\clmgf";
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                // A border set on the cell wins. Otherwise the table's border is used as a solid
                // line in the table's border brush, and nothing is written when the table has no
                // border.
                const auto side = [&](const char *word, int property, int styleProperty, int brushProperty) {
                    if (cf.hasProperty(property)) {
                        writeBorder(out, word, cf.doubleProperty(property),
                                    QTextFrameFormat::BorderStyle(cf.intProperty(styleProperty)),
                                    cf.brushProperty(brushProperty));
                    } else if (tableBorder > 0 && format.borderStyle() != QTextFrameFormat::BorderStyle_None) {
                        writeBorder(out, word, tableBorder, QTextFrameFormat::BorderStyle_Solid, format.borderBrush());
                    }
                };
                side("\\clbrdrt", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
                     QTextFormat::TableCellTopBorderBrush);
                side("\\clbrdrl", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
                     QTextFormat::TableCellLeftBorderBrush);
                side("\\clbrdrb", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
                     QTextFormat::TableCellBottomBorderBrush);
                side("\\clbrdrr", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
                     QTextFormat::TableCellRightBorderBrush);
                // Shading is written only when the cell has a background brush.
                if (cf.background().style() != Qt::NoBrush)
                    appendNumber(out, "\\clcbpat", m_tables.colorIndex(cf.background()));
                // \clpadfX3 marks the following padding value as twips. Only sides the cell format
                // sets are written.
                const struct {
                    int property;
                    const char *word;
                } paddings[] = {{QTextFormat::TableCellLeftPadding, "\\clpadfl3\\clpadl"},
                                {QTextFormat::TableCellTopPadding, "\\clpadft3\\clpadt"},
                                {QTextFormat::TableCellBottomPadding, "\\clpadfb3\\clpadb"},
                                {QTextFormat::TableCellRightPadding, "\\clpadfr3\\clpadr"}};
                for (const auto &padding : paddings) {
                    if (cf.hasProperty(padding.property))
                        appendNumber(out, padding.word, RtfUnits::twipsOfPixels(cf.doubleProperty(padding.property)));
                }
                // \cellx closes the cell definition, so every cell property must come before it.
                appendNumber(out, "\\cellx", rights[size_t(c)]);
            }
            out += '\n';
            // Exactly one \cell is written per grid position, so the count always matches the
            // \cellx list.
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // Only the cell's top-left position writes content. A covered position gets an
                // empty in-table paragraph.
                if (cell.row() == r && cell.column() == c) {
                    bool first = true;
                    // Paragraphs in a cell are separated by \par, but the last one is ended by
                    // \cell instead, which avoids a trailing empty paragraph in the cell.
                    for (auto it = cell.begin(); !it.atEnd(); ++it) {
                        if (QTextFrame *inner = it.currentFrame()) {
                            writeFrame(out, inner, true);
                            continue;
                        }
                        if (!first)
                            out += "\\par\n";
                        first = false;
                        writeBlock(out, it.currentBlock(), true);
                    }
                } else {
                    out += "\\pard\\intbl";
                }
                out += "\\cell\n";
            }
            out += "\\row\n";
        }
    }

    // ---- paragraphs ----

    void writeBlock(QByteArray &out, const QTextBlock &block, bool inTable)
    {
        // The block format comes first and ends either with a space or with the list-text group,
        // so the first run starts cleanly.
        writeBlockFormat(out, block, inTable);
        bool any = false;
        // Consecutive fragments with the same field bytes share one {\field ...{\fldrslt ...}}
        // group. Two runs of one link, in different formats, make a single field.
        QByteArray openField;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QByteArray field = fieldOf(format);
            // A change of field closes the open one with "}}", which ends the result group and
            // then the field group.
            if (field != openField) {
                if (!openField.isEmpty())
                    out += "}}";
                if (!field.isEmpty()) {
                    out += "{\\field";
                    out += field;
                    out += "{\\fldrslt ";
                }
                openField = field;
            }
            if (format.isImageFormat() || format.objectType() != QTextFormat::NoObject) {
                // Text typed or merged next to an object may carry its format:
                // the text goes out as text.
                QString text;
                // Pending text is written with the object fragment's own character format, just
                // before each object and once at the end.
                const auto flush = [&] {
                    if (text.isEmpty())
                        return;
                    writeCharFormat(out, format);
                    appendText(out, text);
                    text.clear();
                };
                for (const QChar c : fragment.text()) {
                    if (c == QChar::ObjectReplacementCharacter) {
                        flush();
                        writeObject(out, format);
                    } else {
                        text += c;
                    }
                }
                flush();
            } else if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript ||
                       format.verticalAlignment() == QTextCharFormat::AlignSubScript) {
                // In a group of its own: the office suite mistakes \plain right after \super.
                out += '{';
                // The full character format is restated inside the group, so nothing carries over
                // from outside it.
                writeCharFormat(out, format);
                appendText(out, fragment.text());
                out += '}';
            } else {
                writeCharFormat(out, format);
                appendText(out, fragment.text());
            }
            any = true;
        }
        if (!openField.isEmpty())
            out += "}}";
        if (!any) // an empty paragraph keeps its height
            writeCharFormat(out, block.charFormat());
    }

    static QByteArray fieldOf(const QTextCharFormat &format)
    {
        // An instruction kept from reading is written back unchanged and takes precedence over the
        // anchor.
        const QByteArray kept = format.property(RtfProperty::FieldInstruction).toByteArray();
        if (!kept.isEmpty())
            return kept;
        // An anchor with a target becomes a HYPERLINK field. The target is escaped like any other
        // text.
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            QByteArray field = "{\\*\\fldinst HYPERLINK \"";
            appendText(field, format.anchorHref());
            field += "\"}";
            return field;
        }
        return {};
    }

    // A group kept from reading is emitted verbatim. An image is looked up among the document's
    // resources by name, as a QImage or else a QPixmap. Any other object, or an image that cannot
    // be found, writes nothing.
    void writeObject(QByteArray &out, const QTextCharFormat &format)
    {
        const QByteArray kept = format.property(RtfProperty::RawGroup).toByteArray();
        if (!kept.isEmpty()) {
            out += kept;
            return;
        }
        if (!format.isImageFormat())
            return;
        const QTextImageFormat image = format.toImageFormat();
        // Takes the image from the document's image resources, keyed by the format's name.
        const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(image.name()));
        QImage picture = resource.value<QImage>();
        if (picture.isNull())
            picture = resource.value<QPixmap>().toImage();
        if (picture.isNull())
            return;
        // A width or height the format does not set falls back to the picture's own pixel size.
        const QSizeF shown(image.width() > 0 ? image.width() : picture.width(),
                           image.height() > 0 ? image.height() : picture.height());
        out += RtfPicture::pngGroup(picture, shown);
    }

    // RTF sizes are half-points, so 10.5 pt becomes \fs21. The size falls back to the document's
    // default font and then to 12 pt.
    int halfPoints(const QTextCharFormat &format) const
    {
        double points = format.fontPointSize();
        if (points <= 0)
            points = m_document.defaultFont().pointSizeF();
        if (points <= 0)
            points = 12;
        return int(std::lround(points * 2));
    }

    // Every run restates its whole format after \plain, so no formatting leaks from the previous
    // run.
    void writeCharFormat(QByteArray &out, const QTextCharFormat &format)
    {
        // \plain resets character formatting before the run's own words.
        out += "\\plain";
        appendNumber(out, "\\f", m_tables.fontIndex(m_tables.family(format)));
        appendNumber(out, "\\fs", halfPoints(format));
        // Anything from DemiBold upward counts as bold.
        if (format.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (format.fontItalic())
            out += "\\i";
        if (format.fontUnderline())
            out += "\\ul";
        if (format.fontStrikeOut())
            out += "\\strike";
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        // Colour 0 is automatic, so \cf and \chcbpat are written only for real colours.
        if (const int fg = m_tables.colorIndex(format.foreground()))
            appendNumber(out, "\\cf", fg);
        if (const int bg = m_tables.colorIndex(format.background()))
            appendNumber(out, "\\chcbpat", bg);
        // The space ends the last control word and is not part of the text.
        out += ' ';
    }

    // \pard resets paragraph formatting so each paragraph is complete on its own. \intbl keeps it
    // inside the current cell.
    void writeBlockFormat(QByteArray &out, const QTextBlock &block, bool inTable)
    {
        const QTextBlockFormat format = block.blockFormat();
        // Resets all paragraph properties before this block's own are written.
        out += "\\pard";
        if (inTable)
            out += "\\intbl";
        // Center is tested before justify and right. Anything else, including a left or unset
        // alignment, gives \ql.
        const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            out += "\\qc";
        else if (align & Qt::AlignJustify)
            out += "\\qj";
        else if (align & Qt::AlignRight)
            out += "\\qr";
        else
            out += "\\ql";
        QTextList *list = block.textList();
        // The left indent adds the margin, the block's indent levels and the list's indent levels.
        // A list at indent 1 with a 40 px indent width gives 40 px, written as \li600 \fi-360.
        double left = format.leftMargin() + format.indent() * m_document.indentWidth();
        if (list)
            left += list->format().indent() * m_document.indentWidth();
        const int li = RtfUnits::twipsOfPixels(left);
        if (li)
            appendNumber(out, "\\li", li);
        if (const int ri = RtfUnits::twipsOfPixels(format.rightMargin()))
            appendNumber(out, "\\ri", ri);
        // List items always get a hanging first line, and any text indent of their own is not
        // written.
        if (list) {
            // The hang is at most 360 twips and never deeper than the indent itself.
            if (li > 0)
                appendNumber(out, "\\fi", -std::min(360, li)); // the marker hangs in the indent
        } else if (const int fi = RtfUnits::twipsOfPixels(format.textIndent())) {
            appendNumber(out, "\\fi", fi);
        }
        if (const int sb = RtfUnits::twipsOfPixels(format.topMargin()))
            appendNumber(out, "\\sb", sb);
        if (const int sa = RtfUnits::twipsOfPixels(format.bottomMargin()))
            appendNumber(out, "\\sa", sa);
        // Only lineHeightTypes with an RTF counterpart are written. Single spacing writes nothing.
        switch (format.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            // Proportional spacing is written in 240ths: 150% gives \slmult1\sl360. Exactly 100%
            // is omitted.
            if (std::lround(format.lineHeight()) != 100)
                appendNumber(out, "\\slmult1\\sl", std::lround(format.lineHeight() * 240 / 100));
            break;
        // A positive \sl means an at-least height.
        case QTextBlockFormat::MinimumHeight:
            appendNumber(out, "\\sl", RtfUnits::twipsOfPixels(format.lineHeight()));
            break;
        // A negative \sl means an exact height.
        case QTextBlockFormat::FixedHeight:
            appendNumber(out, "\\sl", -RtfUnits::twipsOfPixels(format.lineHeight()));
            break;
        default:
            break;
        }
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            out += "\\pagebb";
        // One leader character per tab position, stored by index in the TabLeaders property.
        // Positions beyond that string get no leader.
        const QString leaders = format.property(RtfProperty::TabLeaders).toString();
        const QList<QTextOption::Tab> tabs = format.tabPositions();
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            switch (tabs[i].type) {
            case QTextOption::RightTab: out += "\\tqr"; break;
            case QTextOption::CenterTab: out += "\\tqc"; break;
            case QTextOption::DelimiterTab: out += "\\tqdec"; break;
            default: break;
            }
            // Maps the stored leader character to its RTF leader word.
            switch (i < leaders.size() ? leaders[i].toLatin1() : ' ') {
            case '.': out += "\\tldot"; break;
            case '-': out += "\\tlhyph"; break;
            case '_': out += "\\tlul"; break;
            case 't': out += "\\tlth"; break;
            case '=': out += "\\tleq"; break;
            case 'm': out += "\\tlmdot"; break;
            default: break;
            }
            // \tx ends each tab stop, so the tab's kind and leader must precede it.
            appendNumber(out, "\\tx", RtfUnits::twipsOfPixels(tabs[i].position));
        }
        if (list)
            writeListItem(out, block, list); // ends with its group: a space would be text
        else
            out += ' ';
    }

    // ---- lists ----

    int listIndex(QTextList *list)
    {
        // Each distinct QTextList gets a number from 1, in the order it is first met. Its format
        // is stored at that number minus one for writeListTables.
        auto it = m_listIndex.find(list);
        if (it == m_listIndex.end()) {
            it = m_listIndex.insert(list, int(m_lists.size()) + 1);
            m_lists.append(list->format());
        }
        return *it;
    }

    // Names the list and its level, then writes the marker as text for readers without list
    // support.
    void writeListItem(QByteArray &out, const QTextBlock &block, QTextList *list)
    {
        const QTextListFormat format = list->format();
        appendNumber(out, "\\ls", listIndex(list));
        // Qt's indent 1 is RTF level 0. Deeper indents are clamped to the last level the list
        // table defines.
        appendNumber(out, "\\ilvl", std::clamp(format.indent() - 1, 0, RtfListTable::Levels - 1));
        // For readers without lists: the marker as text.
        const int nfc = RtfListTable::nfcOfStyle(format.style());
        // \pard\plain reset paragraph and character formatting inside the marker group, so the
        // marker does not take on the item's formatting.
        out += "{\\listtext\\pard\\plain ";
        // For bullet styles (nfc 23), the style's bullet glyph is written. Style 255 writes no
        // marker, and any other style writes Qt's item text, such as "2.".
        if (nfc == 23)
            appendText(out, RtfListTable::bulletOfStyle(format.style()));
        else if (nfc != 255)
            appendText(out, list->itemText(block));
        out += "\\tab}";
    }

    // Writes one \list per registered QTextList, with every level in that list's numbering style,
    // then an override table. Each override i+1 maps \ls i+1 to \listid i+1 without changing
    // anything.
    void writeListTables(QByteArray &out) const
    {
        if (m_lists.isEmpty())
            return;
        out += "{\\*\\listtable\n";
        // The list's number is i + 1, matching the value listIndex gave the \ls words in the body.
        for (int i = 0; i < m_lists.size(); ++i) {
            const QTextListFormat &format = m_lists[i];
            const int nfc = RtfListTable::nfcOfStyle(format.style());
            appendNumber(out, "{\\list\\listtemplateid", i + 1);
            out += "\\listhybrid\n";
            // The same numbering style is written for every level. Only the level placeholder and
            // the indent change from one level to the next.
            for (int level = 0; level < RtfListTable::Levels; ++level) {
                appendNumber(out, "{\\listlevel\\levelnfc", nfc);
                appendNumber(out, "\\levelnfcn", nfc);
                out += "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1";
                // For bullets, the level text is a length of 1 followed by the glyph, and there
                // are no number positions.
                if (nfc == 23) {
                    out += "{\\leveltext\\'01";
                    appendText(out, RtfListTable::bulletOfStyle(format.style()));
                    out += ";}{\\levelnumbers;}";
                } else if (nfc == 255) {
                    out += "{\\leveltext\\'00;}{\\levelnumbers;}";
                } else {
                    // Prefix and suffix are each cut to 8 characters, which keeps the length byte
                    // small.
                    const QString prefix = format.numberPrefix().left(8);
                    // Qt numbers "1." when the format names no suffix.
                    const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix)
                                               ? format.numberSuffix().left(8)
                                               : QStringLiteral(".");
                    out += "{\\leveltext\\'";
                    // The level text starts with its length as a hex byte: prefix, one placeholder
                    // and suffix. An empty prefix with "." gives \'02.
                    out += QByteArray::number(prefix.size() + 1 + suffix.size(), 16).rightJustified(2, '0');
                    appendText(out, prefix);
                    out += "\\'";
                    // The placeholder \'NN stands for the number of level NN. Level 0 gives \'00.
                    out += QByteArray::number(level, 16).rightJustified(2, '0');
                    appendText(out, suffix);
                    out += ";}{\\levelnumbers\\'";
                    // \levelnumbers gives the 1-based position of that placeholder in the level
                    // text, i.e. just after the prefix.
                    out += QByteArray::number(prefix.size() + 1, 16).rightJustified(2, '0');
                    out += ";}";
                }
                // Each level sits 720 twips deeper than the one before, with a 360-twip hang.
                // Level 0 gives \li720, level 1 gives \li1440.
                appendNumber(out, "\\fi-360\\li", 720 * (level + 1));
                out += "}\n";
            }
            // \listid equals the template id and later \ls number, so all three agree.
            appendNumber(out, "\\listid", i + 1);
            out += "}\n";
        }
        // Overrides keep the list unchanged and only give each list its \ls number.
        out += "}\n{\\*\\listoverridetable";
        for (int i = 0; i < m_lists.size(); ++i) {
            appendNumber(out, "{\\listoverride\\listid", i + 1);
            appendNumber(out, "\\listoverridecount0\\ls", i + 1);
            out += '}';
        }
        out += "}\n";
    }

    // Held by reference, so the document must outlive the Writer. m_head must stay declared before
    // m_tables.
    const QTextDocument &m_document;
    RtfDocumentHead m_head;
    Tables m_tables;
    QHash<QTextList *, int> m_listIndex;
    QList<QTextListFormat> m_lists;
};

} // namespace

// Each call builds a new Writer, so no fonts, colours or lists carry over between documents.
QByteArray RtfWriter::write(const QTextDocument &document)
{
    return Writer(document).run();
}
