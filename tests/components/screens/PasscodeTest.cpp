/*
 * Drives the shared passcode lock through its screens as a user would: setting a passcode with two
 * matching entries, unlocking with wrong and right codes, disabling it, and typing on the keypad
 * or keyboard. The fixture shows a recording root screen, makes it the lock's presenting
 * controller and installs a delegate that records every callback, so each test can check both what
 * root presents and the order of the reported events. Teardown detaches the delegate and dismisses
 * any screen left open, since the lock is one shared instance used by every test.
 */
#include "UiTestSupport.h"

#include "components/passcode/PasscodeLock.h"
#include "components/passcode/PasscodeViewController.h"

#include <QAbstractButton>
#include <QFile>
#include <QPointer>
#include <QTest>

using namespace platform;

namespace {
// Records each delegate callback as a short string in call order, with the running count for wrong
// entries.
struct Reports : PasscodeLockDelegate {
    QStringList events;
    void passcodeViewControllerWasPresented() override { events << QStringLiteral("presented"); }
    void passcodeViewControllerWasDismissed() override { events << QStringLiteral("dismissed"); }
    void authenticatedByPasscode() override { events << QStringLiteral("authenticated"); }
    void passcodeWasEnteredWrongly(int n) override { events << QStringLiteral("failed %1").arg(n); }
};
} // namespace

class PasscodeTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        lock().setStorePath({});
        lock().setDelegate(&reports);
        showRoot(&root);
        lock().setPresentingViewController(&root);
    }
    void TearDown() override
    {
        // The shared lock outlives this fixture's Reports member, so the delegate is cleared
        // before that member is destroyed.
        lock().setDelegate(nullptr);
        if (root.presentedViewController())
            root.dismiss(false);
        ScreenTest::TearDown();
    }
    static PasscodeLock &lock() { return PasscodeLock::shared(); }
    RecordingScreen root;
    Reports reports;
};

TEST_F(PasscodeTest, SettingAPasscodeTakesTwoMatchingEntriesAndStoresOnlyItsHash)
{
    EXPECT_FALSE(lock().hasPasscode());
    lock().showSetPasscode();
    auto *screen = qobject_cast<PasscodeViewController *>(root.presentedViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->titleText(), QStringLiteral("Enter a passcode"));
    // Typed on the keypad, as a person would.
    for (QChar c : QStringLiteral("2580"))
        QTest::mouseClick(screen->view()->findChild<QAbstractButton *>(QStringLiteral("passcodeKey") + c),
                          Qt::LeftButton);
    EXPECT_EQ(screen->titleText(), QStringLiteral("Re-enter your passcode"));
    // A second entry that differs fails with a message and stores nothing; the screen then starts
    // again from the first entry, so two more entries are needed.
    screen->enterPasscode(QStringLiteral("2581"));
    EXPECT_EQ(screen->failureText(), QStringLiteral("Passcodes did not match. Try again."));
    EXPECT_FALSE(lock().hasPasscode());
    screen->enterPasscode(QStringLiteral("2580"));
    screen->enterPasscode(QStringLiteral("2580"));
    EXPECT_TRUE(lock().hasPasscode());
    EXPECT_FALSE(root.presentedViewController());

    QFile store(lock().storePath());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray stored = store.readAll();
    // The store starts with an Argon2id hash string rather than the digits.
    EXPECT_TRUE(stored.startsWith("$argon2id$v=19$m=")) << stored.constData();
    // Neither group nor others may read the store.
    EXPECT_EQ(store.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_TRUE(lock().verifyPasscode(QStringLiteral("2580")));
    EXPECT_FALSE(lock().verifyPasscode(QStringLiteral("2581")));
    EXPECT_FALSE(lock().setPasscode(QStringLiteral("12a4"))) << "digits only";
    // Three digits are too few to be accepted.
    EXPECT_FALSE(lock().setPasscode(QStringLiteral("123")));
}

TEST_F(PasscodeTest, UnlockCountsWrongEntriesAndDismissesOnTheRightOne)
{
    ASSERT_TRUE(lock().setPasscode(QStringLiteral("1234")));
    lock().showAuthentication();
    auto *screen = lock().currentScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(lock().isLocked());
    EXPECT_EQ(screen->mode(), PasscodeViewController::Mode::Unlock);
    // Cancelling the unlock screen leaves the lock in place.
    screen->cancel();
    EXPECT_TRUE(lock().isLocked()) << "the lock screen cannot be cancelled";
    lock().showAuthentication();
    EXPECT_EQ(lock().currentScreen(), screen) << "one lock screen at a time";

    screen->enterPasscode(QStringLiteral("0000"));
    screen->enterPasscode(QStringLiteral("9999"));
    EXPECT_EQ(screen->failedAttempts(), 2);
    EXPECT_EQ(screen->failureText(), QStringLiteral("2 Passcode Failed Attempts"));
    EXPECT_TRUE(lock().isLocked());
    screen->enterPasscode(QStringLiteral("1234"));
    EXPECT_FALSE(lock().isLocked());
    EXPECT_FALSE(root.presentedViewController());
    // Each wrong entry is reported with its running count, and dismissal is reported before
    // authentication.
    EXPECT_EQ(reports.events, QStringList({"presented", "failed 1", "failed 2", "dismissed", "authenticated"}));
}

TEST_F(PasscodeTest, DisablingNeedsThePasscode)
{
    ASSERT_TRUE(lock().setPasscode(QStringLiteral("1234")));
    lock().showDisablePasscode();
    auto *screen = lock().currentScreen();
    ASSERT_TRUE(screen);
    screen->enterPasscode(QStringLiteral("4321"));
    EXPECT_TRUE(lock().hasPasscode());
    // The right code removes the passcode and deletes its store file.
    screen->enterPasscode(QStringLiteral("1234"));
    EXPECT_FALSE(lock().hasPasscode());
    EXPECT_FALSE(QFile::exists(lock().storePath()));
}

TEST_F(PasscodeTest, TheKeyboardTypesDigitsAndBackspaceTakesOneBack)
{
    ASSERT_TRUE(lock().setPasscode(QStringLiteral("1234")));
    lock().showAuthentication();
    auto *screen = lock().currentScreen();
    ASSERT_TRUE(screen);
    // The keys go to whatever has the keyboard: the lock screen took it.
    QWidget *focus = window->focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus == screen->view() || screen->view()->isAncestorOf(focus));
    QTest::keyClicks(focus, QStringLiteral("129"));
    QTest::keyClick(focus, Qt::Key_Backspace);
    // The screen may be deleted once dismissed, so a QPointer is checked instead of the raw
    // pointer.
    const QPointer<PasscodeViewController> guard(screen);
    // 1, 2, 9 and Backspace leave 12; the letter is ignored and 34 completes 1234.
    QTest::keyClicks(focus, QStringLiteral("x34")); // a letter is no digit
    EXPECT_FALSE(lock().isLocked()) << "1, 2, 9, back, 3, 4 is the passcode";
    EXPECT_EQ(reports.events.filter(QStringLiteral("failed")), QStringList());
    EXPECT_FALSE(guard && guard->isOnScreen());
}
