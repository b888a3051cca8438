#pragma once

#include <QHash>
#include <QString>
#include <QTextListFormat>

#include <array>

/*
 * The numbering a document's paragraphs refer to: the list table (\list with
 * up to nine \listlevel, each with its number format and level text) and the
 * override table that maps a paragraph's \ls to a list. Old-style paragraph
 * numbering (\pn) maps to the same styles. Holds at most MaxLists lists.
 */
class RtfListTable {
public:
    static constexpr int MaxLists = 1024;
    static constexpr int Levels = 9;

    struct Level {
        QTextListFormat::Style style = QTextListFormat::ListDisc;
        QString prefix;
        QString suffix = QStringLiteral(".");
    };

    // While the list table is read.
    void beginList();
    void beginLevel();
    void setNumberFormat(int nfc);
    // The level text as read: a length, then literal characters and the
    // place holders \'00..\'08 of the level numbers.
    void setLevelText(const QString &text);
    void endLevel();
    void setListId(int id);
    void endList();
    // While the override table is read.
    void beginOverride();
    void setOverrideListId(int id);
    void setOverrideIndex(int ls);
    void endOverride();

    bool has(int ls) const { return m_overrides.contains(ls); }
    // The format of a paragraph's list: its level's style, with indent level + 1.
    QTextListFormat format(int ls, int level) const;

    // Old-style numbering: the style a \pn word names.
    static QTextListFormat::Style styleOfNfc(int nfc);
    // The \levelnfc of a style, and the level text (with its length) that draws it.
    static int nfcOfStyle(QTextListFormat::Style style);
    static QString bulletOfStyle(QTextListFormat::Style style);

private:
    using Levels9 = std::array<Level, Levels>;
    QHash<int, Levels9> m_lists;   // by \listid
    QHash<int, int> m_overrides;   // \ls -> \listid
    Levels9 m_list{};
    int m_listId = 0;
    int m_levelIndex = 0;
    Level m_level;
    int m_overrideList = 0;
    int m_overrideIndex = 0;
};
