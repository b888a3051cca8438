#pragma once

#include <QString>
#include <QStringList>

/*
 * The searches a person made, newest first, without repeats (a search made
 * again moves to the front, compared ignoring case), at most `limit`. Kept
 * in a small text file, one search per line in UTF-8, written atomically; a
 * missing or unreadable file is an empty history, and lines that are empty
 * or too long are skipped when read.
 */
class SearchHistory {
public:
    static constexpr int DefaultLimit = 50;
    static constexpr int MaxLength = 256; // characters of one search

    explicit SearchHistory(QString path = {}, int limit = DefaultLimit);

    QString path() const { return m_path; }
    // Reads the file at `path` (nothing when empty).
    void setPath(const QString &path);
    QStringList entries() const { return m_entries; }
    // Puts a search at the front and saves; blank text is not kept. False
    // when the file could not be written (the history in memory still has it).
    bool add(const QString &text);
    bool clear();

private:
    bool save() const;

    QString m_path;
    int m_limit;
    QStringList m_entries;
};
