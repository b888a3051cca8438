#pragma once

#include "vocabulary/FileInfo.h"

#include <QList>
#include <QLocale>
#include <QString>

/*
 * The orders of a folder listing. Names compare as a person reading the
 * user's language expects: letter case ignored, accents after their base
 * letter, and digit runs compared by value ("File 9" before "File 10") as the
 * locale's collation does with numeric ordering on. The locale is explicit:
 * the user's locale, or English (United States) when the system reports the
 * C/POSIX locale, whose byte order would put "Zebra" before "apple". Sorting
 * works on precomputed collation keys, so a folder of 100,000 entries sorts
 * in a fraction of a second. Records whose keys are equal are ordered by
 * their exact name, then by path, so a listing never flickers between reloads.
 */
class FileSorter {
public:
    // Sort codes, as stored in the preferences.
    enum SortType : qint64 {
        NameAscending = 1,
        NameDescending = 2,
        DateOldestFirst = 3,
        DateNewestFirst = 4, // also what 0 and unknown codes mean
    };

    explicit FileSorter(const QLocale &locale = defaultLocale());

    static QLocale defaultLocale();
    QLocale locale() const { return m_locale; }

    // <0, 0 or >0: `a` sorts before, with, or after `b` by name.
    int compareNames(const QString &a, const QString &b) const;

    // Sorts by the given code; safe on any thread (each call uses its own collator).
    void sort(QList<FileInfoPtr> &files, qint64 sortType) const;
    QList<FileInfoPtr> sorted(QList<FileInfoPtr> files, qint64 sortType) const;
    // Puts `entries` at their places in `files`, a list sorted by the same
    // code except for these entries (they are taken out first where listed):
    // the result equals sorting everything, at the cost of sorting only the
    // entries and one merge. For a change of a few entries in a large folder.
    void place(QList<FileInfoPtr> &files, QList<FileInfoPtr> entries, qint64 sortType) const;

    // The order a code stands for: 1 to 4 as they are, anything else 4.
    static SortType effectiveSortType(qint64 sortType);

    // The sort control has two segments: 0 "Name" and 1 "Date". A tap on the
    // selected segment reverses its direction; a change of segment starts with
    // name ascending or date newest first.
    static qint64 sortTypeAfterTap(int segment, qint64 currentSortType);
    // The segment that shows a sort code: "Date" for 3 and 4, else "Name".
    static int segmentForSortType(qint64 sortType);
    // The arrow glyph beside the selected segment's title: up (U+F3D0) for
    // name A to Z and for date newest first, down (U+F3D8) otherwise.
    static char32_t arrowGlyph(int segment, qint64 sortType);
    static constexpr char32_t ArrowUpGlyph = 0xF3D0;
    static constexpr char32_t ArrowDownGlyph = 0xF3D8;

    // The stored sort code under `key`; when none is stored (0), stores
    // `currentSortType` there and answers name ascending.
    static qint64 storedSortType(const QString &key, qint64 currentSortType);

private:
    QLocale m_locale;
};
