/*
 * Checks FileSorter: locale-aware name comparison that reads digit runs by value and ignores case,
 * sorting by a numeric code, and placing changed or new entries into an already sorted list. It
 * also checks the rules that turn taps on the two-segment sort control into codes. Codes 1 and 2
 * sort by name up and down, 3 and 4 by date oldest and newest first, and any other code as 4. A
 * last fixture test covers the code kept in user defaults.
 */
#include "browser/FileSorter.h"

#include "platform/foundation/UserDefaults.h"

#include "support/TestHome.h"

namespace {

// Dates count back from one fixed noon, so a larger minutesAgo means older; the folder flag is
// only stored.
FileInfoPtr entry(const QString &name, qint64 minutesAgo = 0, bool folder = false)
{
    FileInfoPtr e = FileInfo::create();
    e->URL = QUrl::fromLocalFile(QStringLiteral("/docs/") + name);
    e->displayName = name;
    e->isDirectory = folder;
    e->fileModified = QDateTime(QDate(2026, 6, 1), QTime(12, 0)).addSecs(-60 * minutesAgo);
    return e;
}

QStringList names(const QList<FileInfoPtr> &files)
{
    QStringList out;
    for (const auto &f : files)
        out << f->displayName;
    return out;
}

// Reduces a comparison to -1, 0 or 1 so the tables need not know its magnitude.
int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TEST(FileSorterTest, ComparesNamesAsAPersonReadsThem)
{
    // An explicit locale keeps results the same on every machine.
    const FileSorter english(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"File 9", "File 10", -1}, // digit runs by value
        {"a2b", "a10b", -1},
        {"Chapter 002", "Chapter 10", -1},
        {"apple", "Banana", -1}, // case ignored...
        {"Zebra", "apple", 1},   // ...where byte order would put Z first
        {"REPORT.pdf", "report.PDF", 0},
        {"resume", "résumé", -1}, // an accent sorts right after its base letter
        {"Résumé", "rose", -1},
        {"Ärger", "Zug", -1},
        {"élan", "ezra", -1},
        {"_notes", "notes", -1}, // punctuation counts
    };
    // Strings are read as UTF-8 so the accented cases reach the sorter intact.
    for (const auto &c : cases)
        EXPECT_EQ(sign(english.compareNames(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.expected)
            << c.a << " vs " << c.b;

    // The locale is explicit: in Swedish, Ö is a letter of its own after Z.
    const FileSorter swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
    // In English, Ö sorts with O and so before Z; in Swedish it sorts after Z.
    EXPECT_LT(english.compareNames(QStringLiteral("Öl"), QStringLiteral("Zebra")), 0);
    EXPECT_GT(swedish.compareNames(QStringLiteral("Öl"), QStringLiteral("Zebra")), 0);
    // Only checks that the default is a real locale, not C.
    EXPECT_NE(FileSorter::defaultLocale().language(), QLocale::C);
}

TEST(FileSorterTest, SortsByEachCode)
{
    const FileSorter sorter(QLocale(QLocale::English, QLocale::UnitedStates));
    // Folders are sorted together with files here: Archive and zeta take their name and date
    // places among them.
    const QList<FileInfoPtr> files = {entry("b 10.txt", 5), entry("B 9.txt", 50), entry("Archive", 1, true),
                                      entry("ärger.png", 500), entry("zeta", 20, true)};
    const QStringList byName = {"Archive", "ärger.png", "B 9.txt", "b 10.txt", "zeta"};
    // Newest first by minutes ago: 1, 5, 20, 50, 500.
    const QStringList newest = {"Archive", "b 10.txt", "zeta", "B 9.txt", "ärger.png"};
    QStringList reversedName = byName, oldest = newest;
    std::reverse(reversedName.begin(), reversedName.end());
    std::reverse(oldest.begin(), oldest.end());

    // Codes 0, 99 and -1 are not sort codes and fall back to newest first.
    const struct {
        qint64 code;
        QStringList expected;
    } cases[] = {
        {1, byName}, {2, reversedName}, {3, oldest}, {4, newest}, {0, newest}, {99, newest}, {-1, newest},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(sorter.sorted(files, c.code)), c.expected) << "code " << c.code;
}

TEST(FileSorterTest, EqualKeysGiveAStableOrder)
{
    const FileSorter sorter(QLocale(QLocale::English, QLocale::UnitedStates));
    // The three names are equal when case is ignored, so their order comes from the sorter's
    // tie-break rather than input position, and reversing the input changes nothing.
    const QList<FileInfoPtr> files = {entry("notes"), entry("NOTES"), entry("Notes")};
    const QStringList once = names(sorter.sorted(files, 1));
    QList<FileInfoPtr> reversed = files;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(names(sorter.sorted(reversed, 1)), once);
    // All three share one date, so oldest first falls back to the name order.
    EXPECT_EQ(names(sorter.sorted(files, 3)), once); // same date: by name
}

TEST(FileSorterTest, PlacingChangedOrNewEntriesEqualsSortingEverything)
{
    const FileSorter sorter(QLocale(QLocale::English, QLocale::UnitedStates));
    const QStringList words = {"alpha", "Beta", "gamma", "Ärger", "file 9", "file 10", "zeta", "Notes", "notes"};
    // A fixed seed drives the number sequence, so every run builds the same entries and any
    // failure repeats.
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Names and dates repeat; paths do not, as in a real listing.
    const auto makeEntry = [&](int i) {
        FileInfoPtr e = entry(words[next() % words.size()] + QString::number(i % 7), qint64(next() % 50));
        // The index in the path keeps every path distinct while names and dates repeat.
        e->URL = QUrl::fromLocalFile(QStringLiteral("/docs/%1/%2").arg(i).arg(e->displayName));
        return e;
    };
    // Compares path and name together, so both the order and which record sits where are checked.
    const auto shown = [](const QList<FileInfoPtr> &files) {
        QStringList out;
        for (const FileInfoPtr &f : files)
            out << f->URL.path() + QLatin1Char('|') + f->displayName;
        return out;
    };
    struct Case {
        qint64 code;
        int changed; // entries renamed or redated, taken out and placed again
        int added;   // entries that were not listed
    };
    const Case cases[] = {{1, 1, 0}, {2, 3, 2}, {3, 0, 1}, {4, 20, 0}, {1, 0, 40}, {4, 5, 30}, {1, 2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", changed " << c.changed << ", added " << c.added);
        QList<FileInfoPtr> files;
        for (int i = 0; i < 300; ++i)
            files << makeEntry(i);
        sorter.sort(files, c.code);
        QList<FileInfoPtr> moving;
        for (int k = 0; k < c.changed; ++k) {
            // The same entry may be picked more than once; moving then holds it twice, while
            // everything holds it once.
            const FileInfoPtr &e = files[qsizetype(next() % files.size())];
            e->displayName = words[next() % words.size()] + QStringLiteral(" changed");
            // Shifts the date by -3600 to 3599 seconds, so a changed entry can move either way in
            // date order.
            e->fileModified = e->fileModified.addSecs(qint64(next() % 7200) - 3600);
            moving << e;
        }
        for (int k = 0; k < c.added; ++k)
            moving << makeEntry(1000 + k);
        QList<FileInfoPtr> everything = files;
        for (const FileInfoPtr &e : std::as_const(moving))
            if (!everything.contains(e))
                everything << e;
        // place gets the list in its old order, changed entries still inside, and must give the
        // same result as a full sort of every entry.
        sorter.place(files, moving, c.code);
        EXPECT_EQ(shown(files), shown(sorter.sorted(everything, c.code)));
    }
}

// Segment 0 is Name and 1 is Date. A tap on the current segment flips its direction; a tap on the
// other segment starts it at name ascending (1) or newest first (4).
TEST(FileSorterTest, SortControlTapsFollowTheSegmentRules)
{
    // {segment tapped, current code, new code}
    const int cases[][3] = {
        {1, 1, 4}, {1, 4, 3}, {1, 3, 4}, // "Date": newest first, then reverses
        {0, 1, 2}, {0, 2, 1},            // "Name" reverses itself
        {0, 4, 1}, {0, 3, 1}, {1, 2, 4}, // a change of segment starts afresh
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileSorter::sortTypeAfterTap(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    // Codes 3 and 4 belong to the Date segment; every other code, 0 included, belongs to Name.
    EXPECT_EQ(FileSorter::segmentForSortType(3), 1);
    EXPECT_EQ(FileSorter::segmentForSortType(4), 1);
    EXPECT_EQ(FileSorter::segmentForSortType(2), 0);
    EXPECT_EQ(FileSorter::segmentForSortType(0), 0);

    // Name ascending and newest first show the up arrow; their reverses show the down arrow.
    EXPECT_EQ(FileSorter::arrowGlyph(0, 1), FileSorter::ArrowUpGlyph);
    EXPECT_EQ(FileSorter::arrowGlyph(0, 2), FileSorter::ArrowDownGlyph);
    EXPECT_EQ(FileSorter::arrowGlyph(1, 4), FileSorter::ArrowUpGlyph);
    EXPECT_EQ(FileSorter::arrowGlyph(1, 3), FileSorter::ArrowDownGlyph);
}

class StoredSortTypeTest : public TestHome {};

TEST_F(StoredSortTypeTest, NothingStoredMeansNameAscendingAndStoresTheCurrentCode)
{
    auto &defaults = platform::UserDefaults::standard();
    // With nothing stored the answer is 1, name ascending, yet the passed code 4 is what gets
    // written.
    EXPECT_EQ(FileSorter::storedSortType("sortTypeLocal", 4), 1);
    EXPECT_EQ(defaults.integerForKey("sortTypeLocal"), 4);
    defaults.setInteger("sortTypeLocal", 3);
    // Once a value is stored, it wins over the passed code.
    EXPECT_EQ(FileSorter::storedSortType("sortTypeLocal", 1), 3);
}
