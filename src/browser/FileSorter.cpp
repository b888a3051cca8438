/*
 * Sorts file records by name or modification date, and places changed records into a sorted list.
 * Names are compared through an ICU collator opened for the sorter's locale. sort() turns each
 * display name into a collation sort key once, packs every key into one byte buffer, and sorts a
 * permutation of indices with plain byte compares. place() takes out and re-sorts only the changed
 * entries, then inserts or merges them with a comparator that reproduces sort()'s order through
 * direct collation. The remaining statics map the sort control's segments and stored preference
 * codes.
 */
#include "FileSorter.h"

#include "platform/foundation/LocaleFormat.h"
#include "platform/foundation/UserDefaults.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_set>
#include <vector>

namespace {

// An ICU collator for the locale: case ignored (secondary strength: accents
// still count), digit runs compared by value. The same engine QCollator
// uses, called directly so sort keys can live in one buffer.
class Collator {
public:
    // If ICU cannot open the locale, the root collation is used instead. If that also fails, the
    // collator stays null and compare/appendKey fall back to case-insensitive comparison and
    // case-folded UTF-8.
    explicit Collator(const QLocale &locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_collator = ucol_open(locale.name().toLatin1().constData(), &status);
        if (U_FAILURE(status) || !m_collator) {
            status = U_ZERO_ERROR;
            m_collator = ucol_open("", &status); // the root collation
        }
        if (m_collator) {
            status = U_ZERO_ERROR;
            // Errors from setting attributes are not checked, so a failed setting leaves the
            // collator's default for that attribute.
            ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
            ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        }
    }
    ~Collator()
    {
        if (m_collator)
            ucol_close(m_collator);
    }
    Collator(const Collator &) = delete;
    Collator &operator=(const Collator &) = delete;

    // ucol_strcoll and a byte comparison of ucol_getSortKey keys agree for one collator, so this
    // gives the same sign as the keys do in sort().
    int compare(const QString &a, const QString &b) const
    {
        if (!m_collator)
            return QString::compare(a, b, Qt::CaseInsensitive);
        return ucol_strcoll(m_collator, reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                            reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()));
    }

    // Appends the NUL-terminated sort key of `s` to `arena`; answers its offset.
    size_t appendKey(const QString &s, std::vector<char> &arena) const
    {
        const size_t offset = arena.size();
        if (!m_collator) {
            const QByteArray folded = s.toCaseFolded().toUtf8();
            arena.insert(arena.end(), folded.cbegin(), folded.cend());
            arena.push_back('\0');
            return offset;
        }
        const auto *text = reinterpret_cast<const UChar *>(s.utf16());
        // The first guess is 64 bytes, or 4 per UTF-16 unit plus 16; a 20-character name gets 96
        // bytes. When ICU reports a larger need, the loop resizes to exactly that and calls again.
        size_t room = std::max<size_t>(64, size_t(s.size()) * 4 + 16);
        for (;;) {
            arena.resize(offset + room);
            const int32_t needed = ucol_getSortKey(m_collator, text, int32_t(s.size()),
                                                   reinterpret_cast<uint8_t *>(arena.data() + offset), int32_t(room));
            if (needed <= 0) { // cannot happen for valid text; keep an empty key
                arena.resize(offset);
                arena.push_back('\0');
                return offset;
            }
            if (size_t(needed) <= room) {
                arena.resize(offset + size_t(needed)); // the key ends with its NUL byte
                return offset;
            }
            room = size_t(needed);
        }
    }

private:
    UCollator *m_collator = nullptr;
};

} // namespace

FileSorter::FileSorter(const QLocale &locale) : m_locale(locale) {}

QLocale FileSorter::defaultLocale() { return platform::LocaleFormat::displayLocale(QLocale::system()); }

// A collator is opened per call, so the sorter holds no ICU state between calls.
int FileSorter::compareNames(const QString &a, const QString &b) const { return Collator(m_locale).compare(a, b); }

// Codes 1 to 3 pass through unchanged; 4, 0, negatives and every other value become
// DateNewestFirst.
FileSorter::SortType FileSorter::effectiveSortType(qint64 sortType)
{
    switch (sortType) {
    case NameAscending:
    case NameDescending:
    case DateOldestFirst: return SortType(sortType);
    default: return DateNewestFirst;
    }
}

void FileSorter::sort(QList<FileInfoPtr> &files, qint64 sortType) const
{
    const SortType type = effectiveSortType(sortType);
    const qsizetype n = files.size();
    // An empty or single-element list is already sorted.
    if (n < 2)
        return;

    // Keys are computed once per record, into one buffer; comparing two
    // keys is a plain byte compare.
    const bool byName = type == NameAscending || type == NameDescending;
    const Collator collator(m_locale);
    std::vector<char> arena;
    // 48 bytes per key is only a starting capacity; the arena grows when keys are longer.
    arena.reserve(size_t(n) * 48);
    std::vector<size_t> keys(static_cast<size_t>(n));
    // A record without a valid date gets the minimum value, so it comes first under oldest-first
    // and last under newest-first.
    std::vector<qint64> dates(byName ? 0 : size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const FileInfo &f = *files[i];
        keys[size_t(i)] = collator.appendKey(f.displayName, arena);
        if (!byName)
            dates[size_t(i)] =
                f.fileModified.isValid() ? f.fileModified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    }
    // This is taken only after every key is appended, because appending may reallocate the arena;
    // until then keys are kept as offsets, not pointers.
    const char *base = arena.data();

    // Ties by name fall back to the exact name, then the path.
    auto nameOrder = [&](quint32 x, quint32 y) {
        // strcmp stops at the first zero byte, which appendKey places at the end of each key.
        if (int c = std::strcmp(base + keys[x], base + keys[y]); c != 0)
            return c;
        const FileInfo &a = *files[x];
        const FileInfo &b = *files[y];
        if (int c = QString::compare(a.displayName, b.displayName); c != 0)
            return c;
        return QString::compare(a.URL.path(), b.URL.path());
    };
    std::vector<quint32> order(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        order[size_t(i)] = quint32(i);
    // The descending name order reverses the whole comparison, tie-breaks included. Both date
    // orders break ties by name ascending: two files with the same date, "b" and "a", list "a"
    // first in either direction.
    std::sort(order.begin(), order.end(), [&](quint32 x, quint32 y) {
        switch (type) {
        case NameAscending: return nameOrder(x, y) < 0;
        case NameDescending: return nameOrder(x, y) > 0;
        case DateOldestFirst: return dates[x] != dates[y] ? dates[x] < dates[y] : nameOrder(x, y) < 0;
        case DateNewestFirst: break;
        }
        return dates[x] != dates[y] ? dates[x] > dates[y] : nameOrder(x, y) < 0;
    });

    QList<FileInfoPtr> result;
    result.reserve(n);
    // Each pointer is moved out of `files`, and the half-emptied list is then replaced whole.
    for (quint32 index : order)
        result.append(std::move(files[index]));
    files = std::move(result);
}

void FileSorter::place(QList<FileInfoPtr> &files, QList<FileInfoPtr> entries, qint64 sortType) const
{
    if (entries.isEmpty())
        return;
    const SortType type = effectiveSortType(sortType);
    {
        std::unordered_set<const FileInfo *> moving;
        // Null entries and repeats of a record are dropped, keeping the first. Every listed record
        // is then taken out of `files`, so none can appear twice after insertion.
        entries.removeIf([&](const FileInfoPtr &entry) { return !entry || !moving.insert(entry.get()).second; });
        files.removeIf([&](const FileInfoPtr &f) { return moving.count(f.get()) != 0; });
    }
    // std::merge and upper_bound need `entries` in the same order as `before`. That holds because
    // sort() compares keys and this comparator uses ucol_strcoll, which agree.
    sort(entries, type);

    // The same order as sort(): collation, then the exact name, then the path;
    // dates first for the date orders.
    const Collator collator(m_locale);
    const auto nameOrder = [&](const FileInfo &a, const FileInfo &b) {
        if (int c = collator.compare(a.displayName, b.displayName); c != 0)
            return c;
        if (int c = QString::compare(a.displayName, b.displayName); c != 0)
            return c;
        return QString::compare(a.URL.path(), b.URL.path());
    };
    const auto date = [](const FileInfo &f) {
        return f.fileModified.isValid() ? f.fileModified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    const auto before = [&](const FileInfoPtr &x, const FileInfoPtr &y) {
        const FileInfo &a = *x;
        const FileInfo &b = *y;
        switch (type) {
        case NameAscending: return nameOrder(a, b) < 0;
        case NameDescending: return nameOrder(a, b) > 0;
        case DateOldestFirst: return date(a) != date(b) ? date(a) < date(b) : nameOrder(a, b) < 0;
        case DateNewestFirst: break;
        }
        return date(a) != date(b) ? date(a) > date(b) : nameOrder(a, b) < 0;
    };
    // Up to 8 entries, each is inserted after any equal elements, shifting the list once per
    // entry. With more entries, a single linear merge builds a new list, and ties take the element
    // from `files` first.
    if (entries.size() <= 8) {
        // A few entries: a binary search each.
        for (const FileInfoPtr &entry : std::as_const(entries))
            files.insert(std::upper_bound(files.cbegin(), files.cend(), entry, before) - files.cbegin(), entry);
        return;
    }
    QList<FileInfoPtr> merged;
    merged.reserve(files.size() + entries.size());
    std::merge(files.cbegin(), files.cend(), entries.cbegin(), entries.cend(), std::back_inserter(merged), before);
    files = std::move(merged);
}

QList<FileInfoPtr> FileSorter::sorted(QList<FileInfoPtr> files, qint64 sortType) const
{
    sort(files, sortType);
    return files;
}

qint64 FileSorter::sortTypeAfterTap(int segment, qint64 currentSortType)
{
    if (segment == 0)
        return currentSortType == NameAscending ? NameDescending : NameAscending;
    // On the date segment, any code below 4 goes to newest first, and 4 or above goes to oldest
    // first: 1 and 3 go to 4, 4 goes to 3. On the name segment, 1 goes to 2 and every other code
    // goes to 1.
    return currentSortType < DateNewestFirst ? DateNewestFirst : DateOldestFirst;
}

int FileSorter::segmentForSortType(qint64 sortType)
{
    return (sortType == DateOldestFirst || sortType == DateNewestFirst) ? 1 : 0;
}

char32_t FileSorter::arrowGlyph(int segment, qint64 sortType)
{
    // Only the given segment's direction decides the arrow, so date oldest first and name
    // descending both show the down arrow.
    const bool up = segment == 0 ? sortType == NameAscending : sortType == DateNewestFirst;
    return up ? ArrowUpGlyph : ArrowDownGlyph;
}

qint64 FileSorter::storedSortType(const QString &key, qint64 currentSortType)
{
    auto &defaults = platform::UserDefaults::standard();
    const qint64 stored = defaults.integerForKey(key);
    // A nonzero stored code is returned as it is, even outside 1 to 4; effectiveSortType maps it
    // later.
    if (stored != 0)
        return stored;
    // This stores the caller's current code but returns NameAscending, not that code, on this
    // first call.
    defaults.setInteger(key, currentSortType);
    defaults.synchronize();
    return NameAscending;
}
