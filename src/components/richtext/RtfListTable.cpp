/*
 * Builds the list and override tables as the reader walks them, then turns a paragraph's \ls and
 * level into a QTextListFormat. For each list the reader calls beginList, then beginLevel,
 * setNumberFormat, setLevelText and endLevel per level, with setListId at any point before
 * endList. Overrides go through beginOverride, the two setters and endOverride, which links an \ls
 * only to a list already stored. The static helpers map between \levelnfc numbers, Qt list styles
 * and bullet characters.
 */
#include "RtfListTable.h"

#include <algorithm>

void RtfListTable::beginList()
{
    // Resets the scratch list so levels of the previous list never leak in; levels this list does
    // not define keep the Level defaults (disc, "." suffix).
    m_list = Levels9{};
    m_listId = 0;
    m_levelIndex = 0;
}

void RtfListTable::beginLevel()
{
    m_level = Level{};
}

void RtfListTable::setNumberFormat(int nfc)
{
    m_level.style = styleOfNfc(nfc);
}

void RtfListTable::setLevelText(const QString &text)
{
    // Empty level text leaves the level's style, prefix and suffix as they were.
    if (text.isEmpty())
        return;
    // The first character counts the characters that follow.
    const QString body = text.mid(1, std::max(0, int(text.at(0).unicode())));
    // For bullet styles only the first body character matters: it can switch the style to circle
    // or square, and prefix and suffix are left alone because format() ignores them for bullets.
    if (m_level.style == QTextListFormat::ListDisc || m_level.style == QTextListFormat::ListCircle ||
        m_level.style == QTextListFormat::ListSquare) {
        // An empty body counts as U+2022, which is in neither set, so the style stays as it was.
        const char16_t bullet = body.isEmpty() ? 0x2022 : body.at(0).unicode();
        if (bullet == 'o' || bullet == 0x25E6 || bullet == 0x25CB)
            m_level.style = QTextListFormat::ListCircle;
        else if (bullet == 0x25AA || bullet == 0x25A0 || bullet == 0xA7 || bullet == 0xF0A7 || bullet == 0x25FE)
            m_level.style = QTextListFormat::ListSquare;
        return;
    }
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // Characters below Levels are the level-number place holders; the prefix is the text
        // before the first one, the suffix the text after the last, and anything between them is
        // dropped.
        if (body.at(i).unicode() < Levels) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // Level text without any place holder keeps the default prefix and suffix.
    if (first < 0)
        return;
    // Printable text of at most 8 characters on either side, as written back.
    const auto printable = [](QString text) {
        // Control characters are removed before the cut to 8, so they do not use up room.
        text.removeIf([](QChar c) { return c.unicode() < 0x20; });
        return text.left(8);
    };
    m_level.prefix = printable(body.left(first));
    m_level.suffix = printable(body.mid(last + 1));
}

void RtfListTable::endLevel()
{
    // A tenth or later level is ignored; the index goes back to 0 only in beginList.
    if (m_levelIndex < Levels)
        m_list[m_levelIndex++] = m_level;
}

void RtfListTable::setListId(int id)
{
    m_listId = id;
}

void RtfListTable::endList()
{
    // Once MaxLists lists are held, new ids are dropped, but an id already present can still be
    // replaced.
    if (m_lists.size() < MaxLists || m_lists.contains(m_listId))
        m_lists.insert(m_listId, m_list);
}

void RtfListTable::beginOverride()
{
    m_overrideList = 0;
    m_overrideIndex = 0;
}

void RtfListTable::setOverrideListId(int id)
{
    m_overrideList = id;
}

void RtfListTable::setOverrideIndex(int ls)
{
    m_overrideIndex = ls;
}

void RtfListTable::endOverride()
{
    // An \ls of zero or less, or one naming a list not yet read, is not recorded; the override
    // table has the same MaxLists cap as the lists.
    if (m_overrideIndex > 0 && m_lists.contains(m_overrideList) &&
        (m_overrides.size() < MaxLists || m_overrides.contains(m_overrideIndex)))
        m_overrides.insert(m_overrideIndex, m_overrideList);
}

QTextListFormat RtfListTable::format(int ls, int level) const
{
    QTextListFormat format;
    // An out-of-range level uses the first or the last of the nine levels.
    const int index = std::clamp(level, 0, Levels - 1);
    // An \ls without an override looks up list id 0; if that is absent too, the default Level, a
    // disc bullet, is used.
    const auto list = m_lists.constFind(m_overrides.value(ls));
    const Level l = list != m_lists.cend() ? (*list)[index] : Level{};
    format.setStyle(l.style);
    // Indent runs from 1 for level 0 to 9 for level 8.
    format.setIndent(index + 1);
    if (l.style != QTextListFormat::ListDisc && l.style != QTextListFormat::ListCircle &&
        l.style != QTextListFormat::ListSquare) {
        format.setNumberPrefix(l.prefix);
        format.setNumberSuffix(l.suffix);
    }
    return format;
}

QTextListFormat::Style RtfListTable::styleOfNfc(int nfc)
{
    switch (nfc) {
    case 0:
    // 22 is read as decimal as well.
    case 22: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    case 255: return QTextListFormat::ListStyleUndefined;
    // Every other number, 23 included, becomes a disc bullet.
    default: return QTextListFormat::ListDisc;
    }
}

int RtfListTable::nfcOfStyle(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal: return 0;
    case QTextListFormat::ListUpperRoman: return 1;
    case QTextListFormat::ListLowerRoman: return 2;
    case QTextListFormat::ListUpperAlpha: return 3;
    case QTextListFormat::ListLowerAlpha: return 4;
    case QTextListFormat::ListStyleUndefined: return 255;
    // Every style without a number returns 23, which styleOfNfc maps back to a disc.
    default: return 23;
    }
}

QString RtfListTable::bulletOfStyle(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListCircle: return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare: return QStringLiteral("\u25AA");
    default: return QStringLiteral("\u2022");
    }
}
