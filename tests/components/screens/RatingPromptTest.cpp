/*
 * Drives the shared rating prompt through its rules. A prompt needs both enough days and enough
 * uses, and declining stops later prompts. A new app version restarts the use count, and the
 * only-latest-version switch blocks prompting until a latest version is known.
 */
#include "UiTestSupport.h"

#include "components/rating/RatingPrompt.h"
#include "platform/ui/AlertController.h"

using namespace platform;

TEST_F(ScreenTest, RatingPromptWaitsForFiveDaysAndTenUsesInAnyVersion)
{
    RatingPrompt &rating = RatingPrompt::shared();
    rating.setOnlyPromptIfLatestVersion(false);
    rating.setDaysUntilPrompt(5);
    rating.setUsesUntilPrompt(10);
    rating.setAppVersion(QStringLiteral("1.0"));
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0));
    // Nine uses on the start date; the first case that asks for a tenth use adds it, so the count
    // carries over from case to case.
    for (int i = 0; i < 9; ++i)
        rating.logUse(start);
    struct Case {
        int days;
        bool tenthUse;
        bool prompts;
    };
    // 10 days with 9 uses fails on uses, 4 days with 10 uses fails on days, and 5 days with 10
    // uses meets both, so both limits count as reached when equal.
    for (const Case &c : {Case{10, false, false}, Case{4, true, false}, Case{5, true, true}}) {
        if (c.tenthUse && rating.useCount() < 10)
            rating.logUse(start);
        EXPECT_EQ(rating.shouldPrompt(start.addDays(c.days)), c.prompts)
            << c.days << " days, " << rating.useCount() << " uses";
    }

    RecordingScreen root;
    showRoot(&root);
    AlertController *alert = rating.promptIfDue(&root, start.addDays(6));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->pressAction(QStringLiteral("No, Thanks")));
    EXPECT_FALSE(rating.shouldPrompt(start.addDays(30))) << "declined";

    // A new version counts afresh.
    rating.setAppVersion(QStringLiteral("1.1"));
    rating.logUse(start.addDays(40));
    EXPECT_EQ(rating.useCount(), 1);
    EXPECT_FALSE(rating.shouldPrompt(start.addDays(60)));

    // With "only the latest version" on and no latest version known, it never asks.
    rating.setOnlyPromptIfLatestVersion(true);
    for (int i = 0; i < 10; ++i)
        rating.logUse(start.addDays(40));
    EXPECT_FALSE(rating.shouldPrompt(start.addDays(60)));
    rating.setLatestVersion(QStringLiteral("1.1"));
    EXPECT_TRUE(rating.shouldPrompt(start.addDays(60)));
    // The prompt is a shared instance, so the switch is turned back off for any later use of it.
    rating.setOnlyPromptIfLatestVersion(false);
}
