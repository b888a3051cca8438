/*
 * Checks the texts FileInfo gives for sizes, dates, names and percentages. Size text keeps bytes
 * below 1024 and otherwise shows two decimals of the largest unit from KB to GB that the value
 * reaches. Date text chooses a time alone, a relative day word, a weekday or a short numeric date
 * by the distance from a given now, formatted in the default or a given locale. Names drop only
 * the last extension unless every dot leads the name, and the argument-less nameText follows the
 * ShowFileExtensions preference. Only the name test needs the TestHome fixture; the rest are plain
 * tests.
 */
#include "TestHome.h"

#include "vocabulary/PreferenceKeys.h"
#include "vocabulary/FileInfo.h"
#include "platform/foundation/LocaleFormat.h"
#include "platform/foundation/UserDefaults.h"

// Only NamesWithAndWithoutExtensions uses this fixture, since that test writes the
// ShowFileExtensions user default.
class FileInfoTest : public TestHome {};

TEST(FileInfoTexts, SizeTextBoundaries)
{
    // Each unit boundary is probed from both sides: 1023 stays in bytes and 1024 is 1.00 KB; one
    // byte below 1 MB is 1048575/1024 = 1023.999..., shown rounded as 1024.00 KB rather than as
    // MB.
    const std::pair<quint64, const char *> cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {5368709120ull, "5.00 GB"},
    };
    // The byte count is streamed on failure to name the case.
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(FileInfo::sizeText(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(FileInfoTexts, DateTextAroundDayBoundaries)
{
    // Wednesday 2026-12-16, 00:00:30 local time: one minute earlier was yesterday.
    const QDateTime now(QDate(2026, 12, 16), QTime(0, 0, 30));
    struct Case {
        const char *name;
        QDateTime date;
        QString expected;
    };
    // The same day gives the time alone, the calendar day before or after gives Yesterday or
    // Tomorrow with the time, two to six days back give the weekday name, and seven days back or
    // two days ahead fall back to the short numeric date.
    const Case cases[] = {
        {"same day", QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0)), QStringLiteral("12:00 AM")},
        {"one minute before midnight", QDateTime(QDate(2026, 12, 15), QTime(23, 59, 0)),
         QStringLiteral("Yesterday 11:59 PM")},
        {"tomorrow", QDateTime(QDate(2026, 12, 17), QTime(9, 5, 0)), QStringLiteral("Tomorrow 9:05 AM")},
        {"two days back", QDateTime(QDate(2026, 12, 14), QTime(13, 0, 0)), QStringLiteral("Monday 1:00 PM")},
        {"six days back", QDateTime(QDate(2026, 12, 10), QTime(13, 0, 0)), QStringLiteral("Thursday 1:00 PM")},
        {"seven days back", QDateTime(QDate(2026, 12, 9), QTime(13, 0, 0)), QStringLiteral("12/9/26, 1:00 PM")},
        {"after tomorrow", QDateTime(QDate(2026, 12, 18), QTime(13, 0, 0)), QStringLiteral("12/18/26, 1:00 PM")},
    };
    // Some locale data puts a narrow no-break space (U+202F) before AM or PM; replacing it with a
    // plain space lets the expected texts use ordinary spaces.
    for (const Case &c : cases)
        EXPECT_EQ(FileInfo::dateText(c.date, now).replace(QChar(0x202F), QLatin1Char(' ')), c.expected) << c.name;
    // An invalid date gives empty text.
    EXPECT_TRUE(FileInfo::dateText(QDateTime(), now).isEmpty());
}

TEST(FileInfoTexts, OlderDatesUseTheShortStylesAndEnglishStandsInForC)
{
    // The application's locale is the system's: C under LANG=C or LC_ALL=C.
    struct DefaultLocale {
        // The locale default when the test started, restored by the destructor even when an
        // assertion ends the test early, since QLocale::setDefault affects the whole process.
        QLocale saved;
        ~DefaultLocale() { QLocale::setDefault(saved); }
    } restore;
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0, 0));
    struct Case {
        const char *name;
        QLocale locale;
        QDateTime date;
        QString expected;
    };
    // C must format like US English, while German and UK English keep their own short formats and
    // 24-hour times; the C case two days back still uses the weekday form.
    const Case cases[] = {
        {"C, a week back", QLocale::c(), QDateTime(QDate(2026, 12, 9), QTime(13, 0)), "12/9/26, 1:00 PM"},
        {"C, new year's midnight", QLocale::c(), QDateTime(QDate(2023, 1, 1), QTime(0, 0)), "1/1/23, 12:00 AM"},
        {"C, two days back", QLocale::c(), QDateTime(QDate(2026, 12, 14), QTime(9, 5)), "Monday 9:05 AM"},
        {"English (United States)", QLocale(QLocale::English, QLocale::UnitedStates),
         QDateTime(QDate(2023, 1, 1), QTime(0, 0)), "1/1/23, 12:00 AM"},
        {"German", QLocale(QLocale::German, QLocale::Germany), QDateTime(QDate(2023, 1, 1), QTime(0, 0)),
         "01.01.23, 00:00"},
        {"English (United Kingdom)", QLocale(QLocale::English, QLocale::UnitedKingdom),
         QDateTime(QDate(2026, 12, 9), QTime(13, 0)), "09/12/2026, 13:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the default locale so the two-argument dateText formats with it.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(FileInfo::dateText(c.date, now).replace(QChar(0x202F), QLatin1Char(' ')), c.expected);
        // The three-argument form receives the display locale explicitly and must give the same
        // text; displayLocale maps C to US English and leaves other locales unchanged, as the last
        // checks show.
        EXPECT_EQ(FileInfo::dateText(c.date, now, platform::LocaleFormat::displayLocale(c.locale))
                      .replace(QChar(0x202F), QLatin1Char(' ')),
                  c.expected);
    }
    EXPECT_EQ(platform::LocaleFormat::displayLocale(QLocale::c()), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(platform::LocaleFormat::displayLocale(QLocale(QLocale::German, QLocale::Germany)),
              QLocale(QLocale::German, QLocale::Germany));
}

TEST_F(FileInfoTest, NamesWithAndWithoutExtensions)
{
    struct Case {
        const char *path;
        const char *shown;
        const char *hidden;
    };
    // The hidden form drops only the text after the last dot, so archive.tar.gz keeps .tar; names
    // whose only dots lead, like .profile or ..x, keep them all; a trailing slash is ignored for
    // the name.
    const Case cases[] = {
        {"/d/Report.final.pdf", "Report.final.pdf", "Report.final"},
        {"/d/Notes", "Notes", "Notes"},
        {"/d/.profile", ".profile", ".profile"},
        {"/d/archive.tar.gz", "archive.tar.gz", "archive.tar"},
        {"/d/..x", "..x", "..x"},
        {"/d/Folder/", "Folder", "Folder"},
    };
    for (const Case &c : cases) {
        // A fresh FileInfo for each case, so no URL carries over from the last one.
        auto info = FileInfo::create();
        info->URL = QUrl::fromLocalFile(QString::fromLatin1(c.path));
        EXPECT_EQ(info->nameText(true), QString::fromLatin1(c.shown)) << c.path;
        EXPECT_EQ(info->nameText(false), QString::fromLatin1(c.hidden)) << c.path;
    }
    auto info = FileInfo::create();
    // Without a URL the title is empty.
    EXPECT_TRUE(info->title().isEmpty());
    info->URL = QUrl::fromLocalFile(QStringLiteral("/d/a.txt"));
    // The argument-less nameText reads the ShowFileExtensions preference at call time, so flipping
    // it changes the very next result.
    platform::UserDefaults::standard().setBool(Pref::ShowFileExtensions, false);
    EXPECT_EQ(info->nameText(), QStringLiteral("a"));
    platform::UserDefaults::standard().setBool(Pref::ShowFileExtensions, true);
    EXPECT_EQ(info->nameText(), QStringLiteral("a.txt"));
}

TEST(FileInfoTexts, PercentsAreCutTowardZero)
{
    // percentValue truncates instead of rounding: 0.6 gives 0 and 99.99 gives 99, so 100 appears
    // only for a full 100.
    EXPECT_EQ(FileInfo::percentValue(0.6), 0);
    EXPECT_EQ(FileInfo::percentValue(1.2), 1);
    EXPECT_EQ(FileInfo::percentValue(99.99), 99);
    EXPECT_EQ(FileInfo::percentValue(100.0), 100);
}
