/*
 * Tests for AlertController shown over a RecordingScreen in the ScreenTest fixture. They check
 * when an action's handler runs after its button is clicked, and that a disabled action ignores
 * both pressAction and Return. They also check that a text field's edits reach a
 * NotificationCenter observer, and where an action sheet is placed on each device idiom. Each test
 * builds a root screen and shows it with showRoot, then presents the alert with present(). It then
 * drives the alert with QTest events and checks the log or flags the handlers fill in.
 */
#include "UiTestSupport.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

using namespace platform;

TEST_F(ScreenTest, AlertButtonsRunTheirHandlerAfterDismissal)
{
    // The root lives on the stack and outlasts the alert, so the handlers below can safely capture
    // it and the log by reference.
    RecordingScreen root;
    showRoot(&root);
    QStringList log;
    // A QPointer turns null when the alert is destroyed, which lets the last check watch for its
    // deletion without holding a dangling pointer.
    QPointer<AlertController> alert = new AlertController(
        QStringLiteral("Delete?"), QStringLiteral("It goes for good."), AlertController::Style::Alert);
    // The handler records whether the root still has a presented controller when it runs. The
    // expected "Delete after" therefore proves that dismissal happens before the handler is
    // called.
    alert->addAction(QStringLiteral("Delete"), AlertAction::Style::Destructive, [&](AlertAction *a) {
        log << a->title() +
                (root.presentedViewController() ? QStringLiteral(" while shown") : QStringLiteral(" after"));
    });
    AlertAction *cancel = alert->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel,
                                           [&](AlertAction *) { log << QStringLiteral("cancel"); });
    ASSERT_TRUE(root.present(alert, true));
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Delete?"));
    EXPECT_EQ(alert->message(), QStringLiteral("It goes for good."));
    EXPECT_EQ(alert->actions().size(), 2);
    EXPECT_EQ(alert->actions().at(0)->style(), AlertAction::Style::Destructive);
    EXPECT_EQ(cancel->style(), AlertAction::Style::Cancel);

    // A tap on the button, as a person would.
    QAbstractButton *button = alert->buttonForAction(alert->action(QStringLiteral("Delete")));
    ASSERT_TRUE(button);
    // A real mouse click on the button widget tests the same path a user takes, rather than
    // calling pressAction directly.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(log, QStringList({"Delete after"}));
    EXPECT_FALSE(root.presentedViewController());
    // Deletion of the alert is awaited rather than checked at once: waitUntil polls for up to 2000
    // ms until the QPointer is null.
    EXPECT_TRUE(waitUntil([&] { return alert.isNull(); }, 2000));
}

TEST_F(ScreenTest, DisabledActionsCannotBePressedAndFieldsPostTextChanges)
{
    RecordingScreen root;
    showRoot(&root);
    auto *alert = new AlertController(QStringLiteral("Name"), QString(), AlertController::Style::Alert);
    // The callback configures the field when it is added, so the placeholder, echo mode and
    // restoration identifier can all be checked after presentation.
    QLineEdit *field = alert->addTextField([](QLineEdit *f) {
        f->setPlaceholderText(QStringLiteral("New Filename"));
        f->setText(QStringLiteral("memo"));
        f->setEchoMode(QLineEdit::Password);
        f->setProperty(AlertController::restorationIdentifierProperty, QStringLiteral("/tmp/memo.txt"));
    });
    bool saved = false;
    AlertAction *save =
        alert->addAction(QStringLiteral("Save"), AlertAction::Style::Default, [&](AlertAction *) { saved = true; });
    // Save starts disabled, so both the direct press and Return must be refused until the observer
    // below enables it.
    save->setEnabled(false);
    int changes = 0;
    // Passing notificationObject(field) limits the observer to this field's change notifications.
    // Each change enables Save only while the field holds text.
    NotificationCenter::defaultCenter().addObserver(this, AlertController::textFieldDidChangeNotification,
                                                    notificationObject(field), [&](const Notification &) {
                                                        ++changes;
                                                        save->setEnabled(!field->text().isEmpty());
                                                    });
    ASSERT_TRUE(root.present(alert, false));
    EXPECT_EQ(alert->textFields().size(), 1);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("New Filename"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(AlertController::restorationIdentifier(field), QStringLiteral("/tmp/memo.txt"));
    EXPECT_FALSE(alert->buttonForAction(save)->isEnabled());
    // pressAction returns false for a disabled action, and the alert stays presented, as checked
    // below.
    EXPECT_FALSE(alert->pressAction(QStringLiteral("Save")));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(saved) << "Return does not press a disabled button";
    EXPECT_EQ(root.presentedViewController(), alert);

    // The clear is one change ("memo" to empty, which disables Save), and typing "a" and "b" is
    // one change each, giving 3. After "a" the field is non-empty, so Save is enabled again.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(alert->buttonForAction(save)->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(saved) << "Return presses the confirming button";
    // The successful Return already dismissed the alert, so a second press by title is refused.
    EXPECT_FALSE(alert->pressAction(QStringLiteral("Save"))) << "one press per alert";
    // The observer's lambda captures locals of this test, so it must be removed before they go out
    // of scope.
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ScreenTest, ActionSheetSitsAtTheBottomOnAPhoneAndCentredOnAPad)
{
    RecordingScreen root;
    showRoot(&root);
    // The same sheet is presented once per idiom, and the idiom is switched before each
    // presentation.
    for (auto idiom : {Device::Idiom::Phone, Device::Idiom::Pad}) {
        Device::setIdiom(idiom);
        auto *sheet = new AlertController(QStringLiteral("Hold On!"), QStringLiteral("Zip it?"),
                                          AlertController::Style::ActionSheet);
        sheet->addAction(QStringLiteral("Zip"), AlertAction::Style::Default);
        sheet->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel);
        ASSERT_TRUE(root.present(sheet, false));
        const QRect r = sheet->view()->geometry();
        if (idiom == Device::Idiom::Phone)
            EXPECT_GT(r.bottom(), window->height() - 40) << "at the bottom";
        else
            EXPECT_NEAR(r.center().y(), window->height() / 2, 2) << "centred";
        // Pressing Cancel dismisses the sheet, so the next iteration's present() can succeed on
        // the same root.
        EXPECT_TRUE(sheet->pressAction(QStringLiteral("Cancel")));
    }
    // The idiom is a static setting that outlasts this test, so it is put back to Pad for the
    // tests that follow.
    Device::setIdiom(Device::Idiom::Pad);
}
