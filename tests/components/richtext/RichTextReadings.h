/*
 * Helpers shared by the rich text tests. The PrintTo overloads make GoogleTest print QString and
 * QByteArray values as quoted text in failure messages. RichTextReadings turns a QTextDocument
 * into plain strings that EXPECT_EQ can compare. rawText gives the text, formatOf and blockOf give
 * the formats found at a word, and signature and structure walk every block and fragment to spell
 * out formatting and layout, one line per paragraph.
 */
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextDocument>

#include <ostream>

// Test failures print texts as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// The bytes are written out unescaped, so any non-printable bytes reach the stream as they are.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}

// Readings of a QTextDocument that tests compare: the raw text with
// paragraphs joined by '\n', and the character and paragraph formatting.
namespace RichTextReadings {

// An empty document still has one empty block and so gives an empty string, while a trailing empty
// block adds a trailing '\n'.
inline QString rawText(const QTextDocument &doc)
{
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks << b.text();
    return blocks.join(QLatin1Char('\n'));
}

// The character format of the first character of `word`.
inline QTextCharFormat formatOf(const QTextDocument &doc, const QString &word)
{
    // find returns a cursor selecting the first match, or a null cursor, which gives a default
    // format.
    const QTextCursor found = doc.find(word);
    if (found.isNull())
        return {};
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    // A cursor's charFormat belongs to the character just before its position, so start + 1 reads
    // the word's first character.
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

inline QTextBlockFormat blockOf(const QTextDocument &doc, const QString &word)
{
    const QTextCursor found = doc.find(word);
    // The paragraph format of the block holding the first match, or an empty format when the word
    // is not found.
    return found.isNull() ? QTextBlockFormat() : found.block().blockFormat();
}

inline QString family(const QTextCharFormat &f)
{
    // Only the first listed family counts; it is empty when none is set, and signature then uses
    // the document's default family.
    const QStringList families = f.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

inline QString colorName(const QBrush &brush)
{
    // Gives "none" for no brush, otherwise the colour as #rrggbb.
    return brush.style() == Qt::NoBrush ? QStringLiteral("none") : brush.color().name();
}

// Everything the formatting toolbar sets, run by run and paragraph by
// paragraph, as one comparable text.
inline QString signature(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        // Only the horizontal bits of the alignment are kept, so vertical alignment flags do not
        // change the signature.
        out << QStringLiteral("P align=%1 left=%2 right=%3 first=%4")
                   .arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                   .arg(bf.leftMargin())
                   .arg(bf.rightMargin())
                   .arg(bf.textIndent());
        // Runs of equal formatting count as one, however they are split.
        QString runText;
        QString runAttributes;
        // flush writes the pending run, if any; a block with no fragments adds nothing but its P
        // line.
        const auto flush = [&] {
            if (!runText.isEmpty() || !runAttributes.isEmpty())
                out << QStringLiteral("  [%1]%2").arg(runText, runAttributes);
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const QTextCharFormat f = fr.charFormat();
            // Unset families and sizes (0 or less) fall back to the document's default font, so
            // explicit defaults read the same as none. Any weight from DemiBold up counts as bold.
            const QString attributes = QStringLiteral(" %1 %2pt%3%4%5%6 fg=%7 bg=%8")
                                           .arg(family(f).isEmpty() ? doc.defaultFont().family() : family(f))
                                           .arg(f.fontPointSize() > 0 ? f.fontPointSize()
                                                                      : doc.defaultFont().pointSizeF())
                                           .arg(f.fontWeight() >= QFont::DemiBold ? QStringLiteral(" b") : QString())
                                           .arg(f.fontItalic() ? QStringLiteral(" i") : QString())
                                           .arg(f.fontUnderline() ? QStringLiteral(" u") : QString())
                                           .arg(f.fontStrikeOut() ? QStringLiteral(" s") : QString())
                                           .arg(colorName(f.foreground()), colorName(f.background()));
            // Neighbouring fragments with equal attribute text merge. For example, plain "ab" then
            // plain "c" give one run "[abc]".
            if (attributes != runAttributes) {
                flush();
                runText.clear();
                runAttributes = attributes;
            }
            runText += fr.text();
        }
        flush();
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace RichTextReadings

#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

namespace RichTextReadings {

// The document's structure as one comparable text: per paragraph its table
// cell, list, spacing, tabs, and per run the text with its vertical
// alignment, link and inline objects (pictures with their shown size).
inline QString structure(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line;
        const QTextCursor at(b);
        // A cursor at the block's start tells whether the block lies in a table; the cell is then
        // looked up at the block's position.
        if (QTextTable *table = at.currentTable()) {
            const QTextTableCell cell = table->cellAt(b.position());
            line += QStringLiteral("cell(%1,%2 span %3x%4 of %5x%6) ")
                        .arg(cell.row())
                        .arg(cell.column())
                        .arg(cell.rowSpan())
                        .arg(cell.columnSpan())
                        .arg(table->rows())
                        .arg(table->columns());
        }
        if (QTextList *list = b.textList())
            line += QStringLiteral("list(%1 indent %2 item %3) ")
                        .arg(int(list->format().style()))
                        .arg(list->format().indent())
                        .arg(list->itemNumber(b));
        const QTextBlockFormat bf = b.blockFormat();
        line += QStringLiteral("space(%1,%2) ").arg(bf.topMargin()).arg(bf.bottomMargin());
        // Leaders are matched to tabs by index, one character per tab; a space or a missing
        // character adds no leader.
        const QString leaders = bf.property(QTextFormat::UserProperty + 0x5203).toString(); // RtfProperty::TabLeaders
        const QList<QTextOption::Tab> tabs = bf.tabPositions();
        for (qsizetype i = 0; i < tabs.size(); ++i)
            line += QStringLiteral("tab(%1 %2%3) ")
                        .arg(tabs[i].position)
                        .arg(int(tabs[i].type))
                        .arg(i < leaders.size() && leaders[i] != QLatin1Char(' ') ? QStringLiteral(" ") + leaders[i]
                                                                                  : QString());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const QTextCharFormat f = fr.charFormat();
            // Pictures show their set width and height, and other inline objects show only as
            // [object]; neither adds its text.
            if (f.isImageFormat()) {
                const QTextImageFormat image = f.toImageFormat();
                line += QStringLiteral("[picture %1x%2]").arg(image.width()).arg(image.height());
                continue;
            }
            if (f.objectType() != QTextFormat::NoObject) {
                line += QStringLiteral("[object]");
                continue;
            }
            QString text = fr.text();
            // Super- or subscript wraps the text first and a link wraps the result, so a
            // superscript "2" linked to x reads <x|^(2)>.
            if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                text = QStringLiteral("^(%1)").arg(text);
            else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
                text = QStringLiteral("_(%1)").arg(text);
            if (f.isAnchor())
                text = QStringLiteral("<%1|%2>").arg(f.anchorHref(), text);
            line += text;
        }
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace RichTextReadings
