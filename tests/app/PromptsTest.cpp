/*
 * Exercises the coordinator's prompts on a launched shell: the progress overlay's look, grace
 * time, single instance, tap to cancel and per-view hiding; the waiting-word table; message and
 * yes/no alerts; the file-name prompt with its live validation and name splitting; the zip
 * question for large attachments; the network warnings; and the top-most screen lookup. Every
 * fixture test launches in SetUp, so bv and tab are ready in each body. Alerts are found through
 * topAlert and answered by pressing their actions directly. Checks that depend on time poll with
 * waitUntil rather than sleeping for a fixed period.
 */
#include "ShellFixture.h"

#include "vocabulary/PreferenceKeys.h"
#include "components/progresshud/ProgressHUD.h"
#include "platform/foundation/Reachability.h"
#include "components/sidemenu/SideMenuController.h"
#include "platform/ui/NavigationController.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace platform;

namespace {

// Event filter that counts the Paint events reaching a watched widget. Returning false lets every
// event go on to the widget, so installing it does not change what is drawn.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The comparison adds 1 for a Paint event and 0 for any other event.
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Waits at least ms milliseconds through waitUntil, with a limit of ms + 1000 so the condition
// ends the wait, not the limit. The tests below rely on queued timers firing during this wait.
void waitMs(int ms)
{
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

} // namespace

class PromptsTest : public ShellTest {
protected:
    // Each prompt test needs the running shell, so launch follows the base set-up, which turns
    // animations off and sets the pad idiom.
    void SetUp() override
    {
        ShellTest::SetUp();
        launch();
    }
    void TearDown() override
    {
        // Drops the forced network status before the application is torn down, so a state forced
        // by NetworkWarningOncePerState does not reach later tests.
        Reachability::shared().setStatusOverride(std::nullopt);
        ShellTest::TearDown();
    }
};

TEST_F(PromptsTest, OverlayLookWithAndWithoutTitle)
{
    // A titled overlay on the window (null view), with no details, no tap to cancel and no grace
    // time.
    bv->showHUD(nullptr, QStringLiteral("Copying"), QString(), false, 0);
    ProgressHUD *hud = bv->hud();
    ASSERT_TRUE(hud);
    EXPECT_TRUE(bv->hudShown());
    EXPECT_EQ(hud->parentWidget(), app->window());
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ(hud->labelText(), QStringLiteral("Copying"));
    // A titled overlay gets a dark translucent panel with white text and spinner.
    EXPECT_EQ(hud->color(), QColor(0, 0, 0, 178));
    EXPECT_EQ(hud->contentColor(), QColor(Qt::white));
    EXPECT_EQ(hud->activityIndicatorColor(), QColor(Qt::white));
    // Drawn as a dark panel.
    QImage shot = app->window()->grab().toImage();
    // Samples a point 8 pixels inside the panel's corner, scaled to device pixels for high-density
    // grabs. A lightness under 110 means the dark panel was really painted there.
    const QPoint corner = hud->panelRect().topLeft() + QPoint(8, 8);
    EXPECT_LT(shot.pixelColor(corner * shot.devicePixelRatio()).lightness(), 110);
    bv->hideHUD(nullptr);
    // hideHUD clears the flag at once while the fade may still run, so the overlay's removal from
    // the window is polled.
    EXPECT_FALSE(bv->hudShown()) << "cleared at once";
    EXPECT_TRUE(waitUntil([&] { return ProgressHUD::allForView(app->window()).isEmpty(); }, 2000));

    // Reference grab taken before the untitled overlay, so the same pixel can be compared with and
    // without it.
    const QImage before = app->window()->grab().toImage();
    bv->showHUD(nullptr, QString(), QString(), false, 0);
    hud = bv->hud();
    ASSERT_TRUE(hud);
    // Without a title the panel colour is fully transparent and only the spinner is tinted dark.
    EXPECT_EQ(hud->color().alpha(), 0);
    EXPECT_EQ(hud->activityIndicatorColor(), QColor(0, 0, 0, 191));
    shot = app->window()->grab().toImage();
    // A point just inside the panel's corner. If it matches the earlier grab, no panel was drawn
    // behind the spinner.
    const QPoint blank = (hud->panelRect().topLeft() + QPoint(4, 4)) * shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(blank), before.pixelColor(blank)) << "no panel behind the spinner";
    bv->hideHUD(nullptr);
}

TEST_F(PromptsTest, OverlayHiddenWithinItsGraceTimeIsNeverDrawn)
{
    // Grace time of 0.5 s: the overlay is drawn only if it is still up after that.
    bv->showHUD(nullptr, QStringLiteral("Quick"), QString(), false, 0.5);
    QPointer<ProgressHUD> hud = bv->hud();
    ASSERT_TRUE(hud);
    // Counts the overlay's own paints to prove it never drew.
    PaintCounter counter;
    hud->installEventFilter(&counter);
    // 200 ms is well inside the 500 ms grace time.
    waitMs(200);
    // Nothing drawn yet, so nothing to fade: it goes without the caller
    // waiting on the main loop (a task queued before has not run).
    bool turned = false;
    // A zero-delay timer queued before hiding. If hideHUD ran the event loop, this timer would
    // already have fired by the check that follows.
    QTimer::singleShot(0, [&] { turned = true; });
    bv->hideHUD(nullptr);
    EXPECT_FALSE(turned) << "hiding an overlay not drawn waited on the main loop";
    EXPECT_FALSE(bv->hudShown());
    // 600 ms outlasts the grace time, so a pending show would have fired by now; the queued timer
    // runs here too.
    waitMs(600);
    EXPECT_TRUE(turned);
    EXPECT_EQ(counter.paints, 0);
    // The overlay may already be deleted, so the QPointer is tested for null before it is used.
    EXPECT_TRUE(hud.isNull() || !hud->isVisible());

    // With no overlay at all, the same.
    turned = false;
    // The same check with nothing shown: hiding must still return without turning the event loop.
    QTimer::singleShot(0, [&] { turned = true; });
    bv->hideHUD(nullptr);
    EXPECT_FALSE(turned);

    // Left up past its grace time, it is drawn.
    bv->showHUD(nullptr, QStringLiteral("Slow"), QString(), false, 0.2);
    // A 0.2 s grace time that is allowed to expire, so at least one paint must reach the new
    // counter within 3 s.
    hud = bv->hud();
    PaintCounter slow;
    hud->installEventFilter(&slow);
    EXPECT_TRUE(waitUntil([&] { return slow.paints > 0; }, 3000));
    bv->hideHUD(nullptr);
}

TEST_F(PromptsTest, SecondOpenKeepsTheFirstTexts)
{
    bv->showHUD(nullptr, QStringLiteral("First"), QStringLiteral("one"), false, 0);
    // A second show while one is up adds no overlay and keeps the first texts.
    bv->showHUD(nullptr, QStringLiteral("Second"), QStringLiteral("two"), false, 0);
    EXPECT_EQ(ProgressHUD::allForView(app->window()).size(), 1);
    EXPECT_EQ(bv->hud()->labelText(), QStringLiteral("First"));
    EXPECT_EQ(bv->hud()->detailsLabelText(), QStringLiteral("one"));
    // setHUDTitle replaces both texts on the overlay already up; the bool is passed as false here.
    bv->setHUDTitle(QStringLiteral("Third"), QStringLiteral("three"), false);
    EXPECT_EQ(bv->hud()->labelText(), QStringLiteral("Third")) << "retitling is how texts change";
    bv->hideHUD(nullptr);
}

TEST_F(PromptsTest, TapToCancelSetsTheFlagsAndHidesAfterOneSecond)
{
    // With a detail the detail shows; without, "Tap to cancel".
    bv->showHUD(nullptr, QStringLiteral("Zipping"), QStringLiteral("3 files"), true, 0);
    // With tap to cancel on and details given, the details show instead of the cancel hint.
    EXPECT_EQ(bv->hud()->detailsLabelText(), QStringLiteral("3 files"));
    bv->hideHUD(nullptr);

    int blockRuns = 0;
    // Cleared first, so the check after the tap proves the tap set it and not an earlier test.
    bv->setCoordinationCanceled(false);
    // The block variant runs the callback on a tap; blockRuns counts the runs.
    bv->showHUDWithBlock(nullptr, QStringLiteral("Searching"), QString(), 0, [&] { ++blockRuns; });
    QPointer<ProgressHUD> hud = bv->hud();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->detailsLabelText(), QStringLiteral("Tap to cancel"));
    EXPECT_FALSE(bv->hudCanceled());
    // Timed from the tap, to show the overlay stays about a second; 900 ms leaves slack for the
    // timer.
    QElapsedTimer clock;
    clock.start();
    // A tap at the overlay's centre sets both cancel flags and runs the block within the click
    // itself.
    QTest::mouseClick(hud, Qt::LeftButton, {}, hud->rect().center());
    EXPECT_TRUE(bv->hudCanceled());
    EXPECT_TRUE(bv->coordinationCanceled());
    EXPECT_EQ(blockRuns, 1);
    EXPECT_TRUE(hud->isShowing()) << "stays for a second";
    EXPECT_TRUE(waitUntil([&] { return hud.isNull() || !hud->isShowing(); }, 3000));
    EXPECT_GE(clock.elapsed(), 900);
    // hudShown stays set after the overlay leaves on its own; only hideHUD clears it.
    EXPECT_TRUE(bv->hudShown()) << "set until the next hideHUD";
    // A second click, now on the window because the overlay is gone, must not run the block again.
    QTest::mouseClick(app->window(), Qt::LeftButton, {}, app->window()->rect().center());
    EXPECT_EQ(blockRuns, 1) << "the block runs once";
    bv->hideHUD(nullptr);
    EXPECT_FALSE(bv->hudShown());
    bv->showHUD(nullptr, QStringLiteral("Again"), QString(), false, 0);
    // Opening a new overlay resets the cancelled flag.
    EXPECT_FALSE(bv->hudCanceled()) << "a new overlay starts uncancelled";
}

TEST_F(PromptsTest, OverlayOnAViewIsHiddenWithThatView)
{
    // The overlay is placed on the tab view instead of the window. Hiding that view's overlay
    // empties that view's list once the fade is done.
    bv->showHUD(tab->view(), QStringLiteral("Here"), QString(), false, 0);
    EXPECT_EQ(ProgressHUD::allForView(tab->view()).size(), 1);
    bv->hideHUD(tab->view());
    EXPECT_TRUE(waitUntil([&] { return ProgressHUD::allForView(tab->view()).isEmpty(); }, 2000));
}

TEST(MagicWordTest, WordsByRandomValue)
{
    // Each pair is a value passed to magicWordFor and the exact text expected back.
    const QList<QPair<int, QString>> cases = {{20, "A moment please..."},
                                              {15, "How's the wether?"},
                                              {1, "Patience is moral elasticity."},
                                              {9, "Patience is the art of hoping."},
                                              {7, "Crunching..."}};
    // Streaming n marks a failure with the value that caused it.
    for (const auto &[n, text] : cases)
        EXPECT_EQ(BVDelegate::magicWordFor(n), text) << n;
}

TEST_F(PromptsTest, MessageHasOneOkButton)
{
    bool done = false;
    // The completion runs only once Ok is pressed.
    bv->showMessageCompletion(tab, QStringLiteral("Error"), QStringLiteral("The file could not be read."),
                              [&] { done = true; });
    AlertController *alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->preferredStyle(), AlertController::Style::Alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Error"));
    EXPECT_EQ(alert->message(), QStringLiteral("The file could not be read."));
    EXPECT_EQ(actionTitles(alert), QStringList({"Ok"}));
    EXPECT_FALSE(done);
    // Clicks the real button of the only action, taking the same path a user's click takes.
    QTest::mouseClick(alert->buttonForAction(alert->actions().first()), Qt::LeftButton);
    EXPECT_TRUE(done);
    // The press dismisses the alert, leaving none on top.
    EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(PromptsTest, QuestionIsAnAlertOnAPadAndASheetOnAPhone)
{
    // Per case: the device idiom, the expected alert style, whether the confirm action is
    // destructive, and whether confirm or cancel is pressed.
    struct Case {
        Device::Idiom idiom;
        AlertController::Style style;
        bool destructive;
        bool confirm;
    };
    for (const Case &c : {Case{Device::Idiom::Pad, AlertController::Style::Alert, true, true},
                          Case{Device::Idiom::Phone, AlertController::Style::ActionSheet, false, false}}) {
        Device::setIdiom(c.idiom);
        int answers = 0;
        // Starts opposite the expected answer, so a callback that never runs fails the check.
        bool answer = !c.confirm;
        bv->askAction(tab, QStringLiteral("Delete 3 items?"), QStringLiteral("Delete"), QStringLiteral("Delete"),
                      c.destructive, [&](bool yes) {
                          answer = yes;
                          ++answers;
                      });
        AlertController *alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->preferredStyle(), c.style);
        // Confirm first, then Cancel, on both idioms.
        EXPECT_EQ(actionTitles(alert), QStringList({"Delete", "Cancel"}));
        EXPECT_EQ(alert->actions()[0]->style(),
                  c.destructive ? AlertAction::Style::Destructive : AlertAction::Style::Default);
        EXPECT_EQ(alert->actions()[1]->style(), AlertAction::Style::Cancel);
        // Index 0 confirms and index 1 cancels.
        alert->pressAction(c.confirm ? 0 : 1);
        // The answer comes later through the event loop, so nothing has arrived right after the
        // press; waitUntil then lets it run.
        EXPECT_EQ(answers, 0) << "answered on the main queue, after the press";
        EXPECT_TRUE(waitUntil([&] { return answers == 1; }, 2000));
        EXPECT_EQ(answer, c.confirm);
    }
}

TEST_F(PromptsTest, NamePromptValidatesAndReturnsTheURL)
{
    // A folder holding one file, so proposing that file's name hits the taken-name case.
    const QString folder = makeFolder(QStringLiteral("Voice"));
    makeFile(QStringLiteral("Voice/taken.m4a"));
    struct Case {
        bool showExtensions;
        QString proposed;
        QString shown;
        bool enabledAtFirst;
        QString typed;
        QString returned;
    };
    // With extensions shown, the whole name is edited. With them hidden, the field holds only the
    // stem and the extension goes back on the result, so typing name returns name.m4a. Proposing
    // the existing taken.m4a starts with Save disabled.
    const Case cases[] = {
        {true, "memo.m4a", "memo.m4a", true, "name.m4a", "name.m4a"},
        {false, "memo.m4a", "memo", true, "name", "name.m4a"},
        {false, "taken.m4a", "taken", false, "other", "other.m4a"},
    };
    for (const Case &c : cases) {
        setBool(Pref::ShowFileExtensions, c.showExtensions);
        // A sentinel URL, so a callback that never ran differs from one given an empty URL.
        QUrl result(QStringLiteral("unset:"));
        bv->getDocumentName(QStringLiteral("Rename"), QStringLiteral("Choose a name"),
                            QUrl::fromLocalFile(folder + QLatin1Char('/') + c.proposed), QStringLiteral("Save"),
                            nullptr, [&](const QUrl &url) { result = url; });
        AlertController *alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("Rename"));
        EXPECT_EQ(actionTitles(alert), QStringList({"Cancel", "Save"}));
        QLineEdit *field = alert->textFields().value(0);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(field->placeholderText(), QStringLiteral("New Filename"));
        EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
        // The field carries the full proposed path as its restoration identifier.
        EXPECT_EQ(AlertController::restorationIdentifier(field), folder + QLatin1Char('/') + c.proposed);
        if (c.showExtensions) {
            // memo.m4a has the 4-letter stem memo, so the caret sits at 4, just before .m4a.
            EXPECT_EQ(field->cursorPosition(), 4) << "the caret before the extension";
        }
        AlertAction *save = alert->actions().last();
        EXPECT_EQ(save->isEnabled(), c.enabledAtFirst) << c.proposed.toStdString();

        // Live validation: a taken name and an empty one disable the button.
        field->setText(c.showExtensions ? QStringLiteral("taken.m4a") : QStringLiteral("taken"));
        EXPECT_FALSE(save->isEnabled());
        field->clear();
        EXPECT_FALSE(save->isEnabled());
        // keyClicks types one character at a time, so validation runs after each edit as it does
        // for a user.
        QTest::keyClicks(field, c.typed);
        EXPECT_TRUE(save->isEnabled());
        // pressAction reports whether the action was pressed. The callback then gets the folder
        // joined with the returned name.
        ASSERT_TRUE(alert->pressAction(save));
        EXPECT_EQ(result, QUrl::fromLocalFile(folder + QLatin1Char('/') + c.returned));
    }

    // Cancel hands the callback an empty URL in place of the sentinel.
    QUrl cancelled(QStringLiteral("unset:"));
    bv->getDocumentName(QStringLiteral("Rename"), QString(), QUrl::fromLocalFile(folder + QStringLiteral("/memo.m4a")),
                        QStringLiteral("Save"), nullptr, [&](const QUrl &url) { cancelled = url; });
    ASSERT_TRUE(topAlert());
    topAlert()->pressAction(QStringLiteral("Cancel"));
    EXPECT_TRUE(cancelled.isEmpty());
}

TEST_F(PromptsTest, NamePromptSplitsNamesAsTheCellsDo)
{
    // A hidden name's leading dot starts the name, not an extension.
    const QString folder = makeFolder(QStringLiteral("Names"));
    struct Case {
        QString name;
        QString hiddenField; // the field with extensions hidden
        QString returned;    // after typing "y" there
        int caret;           // with extensions shown: before the extension
    };
    // Worked cases: a.tar.gz hides only its last extension, so the field shows a.tar and typing y
    // returns y.gz, with the caret at 5 when extensions are shown. Names that start with a dot
    // (.profile, ..x) or end with one (archive.) have no extension, so the field keeps the whole
    // name, y comes back bare, and the caret sits at the end.
    const Case cases[] = {
        {".profile", ".profile", "y", 8},
        {"a.tar.gz", "a.tar", "y.gz", 5},
        {"archive.", "archive.", "y", 8},
        {"..x", "..x", "y", 3},
        {"x", "x", "y", 1},
        {"a.b.c", "a.b", "y.c", 3},
    };
    for (const Case &c : cases) {
        // Marks failures with the name under test.
        SCOPED_TRACE(c.name.toStdString());
        // For each name, extensions hidden first, then shown.
        for (const bool show : {false, true}) {
            setBool(Pref::ShowFileExtensions, show);
            QUrl result(QStringLiteral("unset:"));
            bv->getDocumentName(QStringLiteral("Rename"), QString(),
                                QUrl::fromLocalFile(folder + QLatin1Char('/') + c.name), QStringLiteral("Rename"),
                                nullptr, [&](const QUrl &url) { result = url; });
            AlertController *alert = topAlert();
            ASSERT_TRUE(alert);
            QLineEdit *field = alert->textFields().value(0);
            ASSERT_TRUE(field);
            if (show) {
                EXPECT_EQ(field->text(), c.name);
                EXPECT_EQ(field->cursorPosition(), c.caret);
                // With extensions shown only the text and the caret are checked. Cancelling closes
                // the prompt before the next pass.
                alert->pressAction(QStringLiteral("Cancel"));
                continue;
            }
            EXPECT_EQ(field->text(), c.hiddenField);
            // Replaces the stem with y; a hidden extension, if any, is added back on confirm.
            field->clear();
            QTest::keyClicks(field, QStringLiteral("y"));
            AlertAction *rename = alert->actions().last();
            EXPECT_TRUE(rename->isEnabled());
            ASSERT_TRUE(alert->pressAction(rename));
            EXPECT_EQ(result, QUrl::fromLocalFile(folder + QLatin1Char('/') + c.returned));
        }
    }
}

TEST_F(PromptsTest, ConfirmButtonFollowsTheFirstTextField)
{
    // An alert built by hand rather than by the coordinator, to test only the text-change handler.
    auto *alert = new AlertController(QStringLiteral("New Folder"), QString(), AlertController::Style::Alert);
    QLineEdit *field = alert->addTextField();
    alert->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel);
    AlertAction *create = alert->addAction(QStringLiteral("Create"), AlertAction::Style::Default);
    // Sends the alert's text-change notifications to the coordinator's handler. The checks below
    // show it enables Create only while the first field holds text.
    NotificationCenter::defaultCenter().addObserver(this, AlertController::textFieldDidChangeNotification, {},
                                                    [&](const Notification &n) { bv->alertTextFieldDidChange(n); });
    ASSERT_TRUE(tab->present(alert, false));
    QTest::keyClicks(field, QStringLiteral("a"));
    EXPECT_TRUE(create->isEnabled());
    field->clear();
    EXPECT_FALSE(create->isEnabled());
    // The observer's lambda captures this test by reference, so it is removed before the test
    // ends.
    NotificationCenter::defaultCenter().removeObserver(this);
    alert->pressAction(QStringLiteral("Cancel"));
}

TEST_F(PromptsTest, ZipQuestionAboveFiveMebibytes)
{
    const QUrl file = QUrl::fromLocalFile(makeFile(QStringLiteral("movie.mov")));
    // Compression off, so the size alone decides whether to ask.
    setBool(Pref::CompressAttachments, false);
    // 5242880 bytes is exactly 5 MiB. At that size the decision is 1 with no question.
    EXPECT_EQ(bv->zipDecisionForAttachment(tab, file, 5242880), 1);
    EXPECT_EQ(topAlert(), nullptr) << "no question at exactly 5 MiB";

    struct Case {
        qint64 size;
        QString megabytes;
        QString press;
        int answer;
    };
    // The answer follows the button pressed: Cancel 0, Don't Zip 1, Zip 2. The megabytes in the
    // message round down: 6291455 bytes is one byte short of 6 MiB and shows 5, while 6291456
    // shows 6.
    const Case cases[] = {{5242881, "5", "Zip", 2}, {6291455, "5", "Don't Zip", 1}, {6291456, "6", "Cancel", 0}};
    for (const Case &c : cases) {
        // The timer below fills these from the alert before pressing, because the press dismisses
        // it.
        QString message;
        QStringList titles;
        QString title;
        // Answered while askForZip waits, as a person would.
        QTimer::singleShot(50, [&] {
            AlertController *alert = topAlert();
            if (!alert)
                return;
            message = alert->message();
            title = alert->alertTitle();
            titles = actionTitles(alert);
            alert->pressAction(c.press);
        });
        // zipDecisionForAttachment does not return until the question is answered, so the timer
        // queued above fires during that wait and presses the button.
        EXPECT_EQ(bv->zipDecisionForAttachment(tab, file, c.size), c.answer);
        EXPECT_EQ(title, QStringLiteral("Hold On!"));
        EXPECT_EQ(titles, QStringList({"Cancel", "Zip", "Don't Zip"}));
        EXPECT_EQ(message,
                  QStringLiteral("Are you sure you want to send movie.mov with a size of %1 Megabytes? "
                                 "However, you can zip it to make it a bit smaller.")
                      .arg(c.megabytes));
    }
    // With compression on, the decision is 2 at once, with no question even for a large file.
    setBool(Pref::CompressAttachments, true);
    EXPECT_EQ(bv->zipDecisionForAttachment(tab, file, 9000000), 2);
    EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(PromptsTest, NetworkWarningOncePerState)
{
    using Status = Reachability::Status;
    auto &reach = Reachability::shared();
    // Presses the first action of any alert on top and returns its title, or an empty string when
    // no alert is shown.
    auto dismissAlert = [&]() -> QString {
        AlertController *alert = topAlert();
        if (!alert)
            return {};
        const QString title = alert->alertTitle();
        alert->pressAction(0);
        return title;
    };
    setBool(Pref::ShowNetWarning, true);
    reach.setStatusOverride(Status{true, true, false}); // Wi-Fi
    // On Wi-Fi, a manual change notice brings up no alert.
    bv->reachabilityChanged();
    EXPECT_EQ(dismissAlert(), QString()) << "nothing to say on Wi-Fi";

    // No reachabilityChanged call follows: changing the override alone brings up the warning.
    reach.setStatusOverride(Status{true, false, true}); // cellular only: the watcher reports it
    EXPECT_EQ(dismissAlert(), QStringLiteral("On Cellular"));
    // Two more notices in the same state add no further alert.
    bv->reachabilityChanged();
    bv->reachabilityChanged();
    EXPECT_EQ(dismissAlert(), QString()) << "shown once for this state";

    // Losing the network entirely is a new state, so its warning also shows once.
    reach.setStatusOverride(Status{false, false, false});
    EXPECT_EQ(dismissAlert(), QStringLiteral("No Network"));
    bv->reachabilityChanged();
    EXPECT_EQ(dismissAlert(), QString());

    // With the preference off, even a change of state brings no alert.
    setBool(Pref::ShowNetWarning, false);
    reach.setStatusOverride(Status{true, false, true});
    EXPECT_EQ(dismissAlert(), QString()) << "switched off";
}

TEST_F(PromptsTest, TopMostScreenLookups)
{
    // A two-screen navigation stack presented over the tab screen.
    auto *first = new ViewController;
    auto *nav = new NavigationController(first);
    auto *second = new ViewController;
    nav->pushViewController(second, false);
    ASSERT_TRUE(tab->present(nav, false));
    // getTopMostViewController returns the presented container, while topViewController looks into
    // it and returns its top screen.
    EXPECT_EQ(bv->getTopMostViewController(), nav);
    EXPECT_EQ(bv->topViewController(), second) << "into the presented stack";

    // A key window above the normal level is passed over.
    Window alertWindow;
    alertWindow.setWindowLevel(Window::Alert);
    ViewController other;
    alertWindow.setRootViewController(&other);
    alertWindow.makeKeyAndVisible();
    EXPECT_EQ(bv->getTopMostViewController(), nav);
    // The alert window's root is cleared and the main window made key again before these stack
    // objects go out of scope.
    alertWindow.setRootViewController(nullptr);
    app->window()->makeKeyAndVisible();
    // With nothing presented, the top screen is the side menu controller at the window's root.
    tab->dismiss(false);
    EXPECT_EQ(bv->getTopMostViewController(), static_cast<ViewController *>(app->sideMenuController()));
}
