#include "RtfWriter.h"

#include "RtfUnits.h"

#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>

namespace {

class Tables {
public:
    explicit Tables(const QTextDocument &document) : m_defaultFamily(document.defaultFont().family())
    {
        fontIndex(m_defaultFamily);
    }

    QString family(const QTextCharFormat &format) const
    {
        const QStringList families = format.fontFamilies().toStringList();
        return families.isEmpty() || families.first().isEmpty() ? m_defaultFamily : families.first();
    }

    int fontIndex(const QString &family)
    {
        auto it = m_fontIndex.find(family);
        if (it == m_fontIndex.end()) {
            it = m_fontIndex.insert(family, int(m_fonts.size()));
            m_fonts.append(family);
        }
        return *it;
    }

    // 0 is the automatic colour.
    int colorIndex(const QBrush &brush)
    {
        if (brush.style() == Qt::NoBrush)
            return 0;
        const QRgb rgb = brush.color().rgb() & 0xFFFFFF;
        auto it = m_colorIndex.find(rgb);
        if (it == m_colorIndex.end()) {
            it = m_colorIndex.insert(rgb, int(m_colors.size()) + 1);
            m_colors.append(rgb);
        }
        return *it;
    }

    const QStringList &fonts() const { return m_fonts; }
    const QList<QRgb> &colors() const { return m_colors; }

private:
    QString m_defaultFamily;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    QList<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
};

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
        case '\n':
        case 0x2028:
            out += "\\line ";
            continue;
        case 0x00A0:
            out += "\\~";
            continue;
        case 0xFFFC: // an object's place holder: the object is not written
            continue;
        default:
            break;
        }
        if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x80) {
            appendNumber(out, "\\u", qint16(u));
            out += '?';
        }
    }
}

int halfPoints(const QTextCharFormat &format, const QTextDocument &document)
{
    double points = format.fontPointSize();
    if (points <= 0)
        points = document.defaultFont().pointSizeF();
    if (points <= 0)
        points = 12;
    return int(std::lround(points * 2));
}

void appendCharFormat(QByteArray &out, const QTextCharFormat &format, const QTextDocument &document, Tables &tables)
{
    out += "\\plain";
    appendNumber(out, "\\f", tables.fontIndex(tables.family(format)));
    appendNumber(out, "\\fs", halfPoints(format, document));
    if (format.fontWeight() >= QFont::DemiBold)
        out += "\\b";
    if (format.fontItalic())
        out += "\\i";
    if (format.fontUnderline())
        out += "\\ul";
    if (format.fontStrikeOut())
        out += "\\strike";
    if (const int fg = tables.colorIndex(format.foreground()))
        appendNumber(out, "\\cf", fg);
    if (const int bg = tables.colorIndex(format.background()))
        appendNumber(out, "\\chcbpat", bg);
    out += ' ';
}

void appendBlockFormat(QByteArray &out, const QTextBlockFormat &format, const QTextDocument &document)
{
    out += "\\pard";
    const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignHCenter)
        out += "\\qc";
    else if (align & Qt::AlignJustify)
        out += "\\qj";
    else if (align & Qt::AlignRight)
        out += "\\qr";
    else
        out += "\\ql";
    const double left = format.leftMargin() + format.indent() * document.indentWidth();
    if (const int li = RtfUnits::twipsOfPixels(left))
        appendNumber(out, "\\li", li);
    if (const int ri = RtfUnits::twipsOfPixels(format.rightMargin()))
        appendNumber(out, "\\ri", ri);
    if (const int fi = RtfUnits::twipsOfPixels(format.textIndent()))
        appendNumber(out, "\\fi", fi);
    for (const QTextOption::Tab &tab : format.tabPositions())
        appendNumber(out, "\\tx", RtfUnits::twipsOfPixels(tab.position));
}

} // namespace

QByteArray RtfWriter::write(const QTextDocument &document)
{
    Tables tables(document);
    QByteArray body;
    body.reserve(qsizetype(document.characterCount()) + 64 * document.blockCount());
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!first)
            body += "\\par\n";
        first = false;
        appendBlockFormat(body, block.blockFormat(), document);
        bool any = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            appendCharFormat(body, fragment.charFormat(), document, tables);
            appendText(body, fragment.text());
            any = true;
        }
        if (!any) // an empty paragraph keeps its height
            appendCharFormat(body, block.charFormat(), document, tables);
    }

    QByteArray out;
    out.reserve(body.size() + 256);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < tables.fonts().size(); ++i) {
        appendNumber(out, "{\\f", i);
        out += "\\fnil\\fcharset0 ";
        appendText(out, tables.fonts().at(i));
        out += ";}";
    }
    out += "}\n{\\colortbl;";
    for (const QRgb rgb : tables.colors()) {
        appendNumber(out, "\\red", qRed(rgb));
        appendNumber(out, "\\green", qGreen(rgb));
        appendNumber(out, "\\blue", qBlue(rgb));
        out += ';';
    }
    out += "}\n";
    out += body;
    out += "\n}\n";
    return out;
}
