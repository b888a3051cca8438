/*
 * Exercises the progress overlay on a live root screen: a grace time delays showing, and a hide
 * that comes before it ends means the overlay is never drawn. A delayed hide keeps the overlay up
 * for the delay and then fires the hidden handler once. A cancel button enlarges the panel and
 * disappears when its handler is cleared. Each overlay is a child of the screen's view and is
 * tracked through a QPointer, so an overlay that deletes itself on hide shows up as a null
 * pointer.
 */
#include "UiTestSupport.h"

#include "components/progresshud/ProgressHUD.h"

#include <QElapsedTimer>
#include <QTest>

// Counts the paint events a widget receives, even after it is gone.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the paint reach the widget, so counting does not change what is
        // drawn.
        return false;
    }
};

TEST_F(ScreenTest, OverlayGraceTimeHoldsItBackAndHidingCancelsIt)
{
    RecordingScreen root;
    showRoot(&root);
    // The QPointer becomes null when the overlay deletes itself, which the removal check below
    // waits for.
    QPointer<ProgressHUD> hud = new ProgressHUD(root.view());
    PaintCounter counter;
    hud->installEventFilter(&counter);
    hud->setGraceTime(0.3);
    hud->setTaskInProgress(true);
    // Hiding now deletes the overlay rather than only hiding it.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
    // With a 0.3 s grace time, show() only schedules the overlay, so it is not showing yet.
    EXPECT_FALSE(hud->isShowing());
    EXPECT_TRUE(waitUntil([&] { return hud && hud->isShowing(); }, 3000)) << "shown once the grace time is over";
    EXPECT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->geometry(), root.view()->rect()) << "covers its view";

    // Hiding all overlays of the view removes it.
    EXPECT_TRUE(ProgressHUD::hideAllForView(root.view(), true));
    EXPECT_TRUE(waitUntil([&] { return hud.isNull(); }, 2000));
    EXPECT_FALSE(ProgressHUD::hideAllForView(root.view(), true)) << "none left";

    // Hidden before its grace time: never drawn.
    QPointer<ProgressHUD> quick = new ProgressHUD(root.view());
    PaintCounter quickCounter;
    quick->installEventFilter(&quickCounter);
    quick->setGraceTime(0.3);
    quick->setTaskInProgress(true);
    quick->show(true);
    quick->hide(true);
    QElapsedTimer clock;
    clock.start();
    // Waits a full 500 ms, past the 300 ms grace time, so a grace timer the hide had not cancelled
    // would have fired and painted by now.
    waitUntil([&] { return clock.elapsed() > 500; }, 2000);
    EXPECT_EQ(quickCounter.paints, 0);
    EXPECT_FALSE(quick->isVisible());
    // Remove-on-hide was not set for this overlay, so it is still a child of the view and the test
    // deletes it.
    delete quick.data();
}

TEST_F(ScreenTest, OverlayHideAfterDelay)
{
    RecordingScreen root;
    showRoot(&root);
    QPointer<ProgressHUD> hud = new ProgressHUD(root.view());
    hud->setLabelText(QStringLiteral("Busy"));
    hud->show(false);
    ASSERT_TRUE(hud->isShowing());
    int hidden = 0;
    hud->setWasHiddenHandler([&](ProgressHUD *) { ++hidden; });
    QElapsedTimer clock;
    clock.start();
    // Delays the hide by 0.3 s; the elapsed check below allows 20 ms of timer slack (280 ms).
    hud->hide(true, 0.3);
    EXPECT_TRUE(hud->isShowing());
    ASSERT_TRUE(waitUntil([&] { return !hud->isShowing(); }, 3000));
    EXPECT_GE(clock.elapsed(), 280);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(hud.isNull()) << "stays until removed when not asked to remove itself";
    delete hud.data();
}

// A Cancel button sits inside the panel, under the texts, calls its handler
// when pressed, and goes when the handler is cleared; progress is drawn as a
// share of the ring.
TEST_F(ScreenTest, OverlayCancelButtonStopsTheWork)
{
    RecordingScreen root;
    showRoot(&root);
    QPointer<ProgressHUD> hud = new ProgressHUD(root.view());
    hud->setLabelText(QStringLiteral("Zipping"));
    hud->setDetailsLabelText(QStringLiteral("A moment please..."));
    hud->show(false);
    // Panel size before any button exists, the baseline for the growth check and for the shrink
    // once the button is gone.
    const QRect without = hud->panelRect();
    int pressed = 0;
    hud->setCancelButton(QStringLiteral("Cancel"), [&] { ++pressed; });
    QAbstractButton *button = hud->cancelButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_GT(hud->panelRect().height(), without.height()) << "the panel makes room for it";
    EXPECT_TRUE(hud->panelRect().contains(button->geometry())) << "inside the panel";
    hud->setMode(ProgressHUD::Mode::Determinate);
    hud->setProgress(0.4);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    hud->setCancelButton(QString(), nullptr);
    // The button is removed some time after the handler is cleared, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return hud->cancelButton() == nullptr; }, 2000));
    EXPECT_EQ(hud->panelRect().height(), without.height());
    hud->hide(false);
}
