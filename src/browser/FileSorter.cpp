#include "FileSorter.h"

#include "platform/foundation/UserDefaults.h"

#include <QCollator>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

QCollator makeCollator(const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    collator.setIgnorePunctuation(false);
    return collator;
}

} // namespace

FileSorter::FileSorter(const QLocale &locale)
    : m_locale(locale)
{
}

QLocale FileSorter::defaultLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}

int FileSorter::compareNames(const QString &a, const QString &b) const
{
    return makeCollator(m_locale).compare(a, b);
}

FileSorter::SortType FileSorter::effectiveSortType(qint64 sortType)
{
    switch (sortType) {
    case NameAscending:
    case NameDescending:
    case DateOldestFirst:
        return SortType(sortType);
    default:
        return DateNewestFirst;
    }
}

void FileSorter::sort(QList<FileInfoPtr> &files, qint64 sortType) const
{
    const SortType type = effectiveSortType(sortType);
    const qsizetype n = files.size();
    if (n < 2)
        return;

    // Keys are computed once per record; comparing keys is a plain byte compare.
    struct Item {
        QCollatorSortKey key;
        qint64 date;
        qsizetype index;
    };
    const QCollator collator = makeCollator(m_locale);
    std::vector<Item> items;
    items.reserve(size_t(n));
    const bool byName = type == NameAscending || type == NameDescending;
    for (qsizetype i = 0; i < n; ++i) {
        const FileInfo &f = *files[i];
        const QDateTime &modified = f.fileModified;
        items.push_back({collator.sortKey(f.displayName),
                         byName ? 0 : (modified.isValid() ? modified.toMSecsSinceEpoch()
                                                           : std::numeric_limits<qint64>::min()),
                         i});
    }
    // Ties by name fall back to the exact name, then the path, in the
    // direction of the sort.
    auto tie = [&](const Item &x, const Item &y) {
        const FileInfo &a = *files[x.index];
        const FileInfo &b = *files[y.index];
        if (int c = QString::compare(a.displayName, b.displayName); c != 0)
            return c;
        return QString::compare(a.URL.path(), b.URL.path());
    };
    auto nameOrder = [&](const Item &x, const Item &y) {
        const int c = x.key.compare(y.key);
        return c != 0 ? c : tie(x, y);
    };
    std::sort(items.begin(), items.end(), [&](const Item &x, const Item &y) {
        switch (type) {
        case NameAscending:
            return nameOrder(x, y) < 0;
        case NameDescending:
            return nameOrder(x, y) > 0;
        case DateOldestFirst:
            return x.date != y.date ? x.date < y.date : nameOrder(x, y) < 0;
        case DateNewestFirst:
            break;
        }
        return x.date != y.date ? x.date > y.date : nameOrder(x, y) < 0;
    });

    QList<FileInfoPtr> result;
    result.reserve(n);
    for (const Item &item : items)
        result.append(std::move(files[item.index]));
    files = std::move(result);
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
    return currentSortType < DateNewestFirst ? DateNewestFirst : DateOldestFirst;
}

int FileSorter::segmentForSortType(qint64 sortType)
{
    return (sortType == DateOldestFirst || sortType == DateNewestFirst) ? 1 : 0;
}

qint64 FileSorter::storedSortType(const QString &key, qint64 currentSortType)
{
    auto &defaults = platform::UserDefaults::standard();
    const qint64 stored = defaults.integerForKey(key);
    if (stored != 0)
        return stored;
    defaults.setInteger(key, currentSortType);
    defaults.synchronize();
    return NameAscending;
}
