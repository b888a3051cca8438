#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextDocument>

// Readings of a QTextDocument that tests compare: the raw text with
// paragraphs joined by '\n', and the character and paragraph formatting.
namespace RichTextReadings {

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
    const QTextCursor found = doc.find(word);
    if (found.isNull())
        return {};
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

inline QTextBlockFormat blockOf(const QTextDocument &doc, const QString &word)
{
    const QTextCursor found = doc.find(word);
    return found.isNull() ? QTextBlockFormat() : found.block().blockFormat();
}

inline QString family(const QTextCharFormat &f)
{
    const QStringList families = f.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

inline QString colorName(const QBrush &brush)
{
    return brush.style() == Qt::NoBrush ? QStringLiteral("none") : brush.color().name();
}

// Everything the formatting toolbar sets, run by run and paragraph by
// paragraph, as one comparable text.
inline QString signature(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        out << QStringLiteral("P align=%1 left=%2 right=%3 first=%4")
                   .arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                   .arg(bf.leftMargin())
                   .arg(bf.rightMargin())
                   .arg(bf.textIndent());
        // Runs of equal formatting count as one, however they are split.
        QString runText;
        QString runAttributes;
        const auto flush = [&] {
            if (!runText.isEmpty() || !runAttributes.isEmpty())
                out << QStringLiteral("  [%1]%2").arg(runText, runAttributes);
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const QTextCharFormat f = fr.charFormat();
            const QString attributes = QStringLiteral(" %1 %2pt%3%4%5%6 fg=%7 bg=%8")
                                           .arg(family(f).isEmpty() ? doc.defaultFont().family() : family(f))
                                           .arg(f.fontPointSize() > 0 ? f.fontPointSize()
                                                                      : doc.defaultFont().pointSizeF())
                                           .arg(f.fontWeight() >= QFont::DemiBold ? QStringLiteral(" b") : QString())
                                           .arg(f.fontItalic() ? QStringLiteral(" i") : QString())
                                           .arg(f.fontUnderline() ? QStringLiteral(" u") : QString())
                                           .arg(f.fontStrikeOut() ? QStringLiteral(" s") : QString())
                                           .arg(colorName(f.foreground()), colorName(f.background()));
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
