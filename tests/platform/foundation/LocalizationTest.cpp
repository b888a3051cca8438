/*
 * Checks that stringWithFormat fills %@, %d, %lu and %lld placeholders with the arguments in order
 * and turns %% into one percent sign. Argument text is never parsed again, a missing argument
 * leaves an empty fill, and a percent sign with no placeholder after it stays as it is.
 */
#include "platform/foundation/Localization.h"

#include <gtest/gtest.h>

using platform::stringWithFormat;

TEST(LocalizationTest, FormatsFillPlaceholdersInOrder)
{
    struct Case {
        const char *format;
        QStringList args;
        const char *expected;
    };
    const Case cases[] = {
        {"Searching (%lu)", {"15"}, "Searching (15)"},
        {"%lu Items, %@ %@", {"3", "4 KB", "today"}, "3 Items, 4 KB today"},
        {"%d of %lld", {"1", "2"}, "1 of 2"},
        {"100%% done", {}, "100% done"},
        // An argument is never read as a format.
        {"Error: %@", {"%@ %lu"}, "Error: %@ %lu"},
        // Missing arguments leave nothing; a lone percent stays.
        {"%@ and %@", {"a"}, "a and "},
        {"50% off %", {}, "50% off %"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stringWithFormat(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}
