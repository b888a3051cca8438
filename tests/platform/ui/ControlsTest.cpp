/*
 * Drives SegmentedControl, Switch and gesture recognizers with real mouse events in the fixture's
 * window. The first test checks that values set from code emit no signal, while clicks emit
 * exactly one signal with the new value. The second test puts a screen-edge pan recognizer and a
 * tap recognizer on a parent and sends events to a child that covers it. It checks that the pan
 * reports Began, Changed and Ended only for drags starting at the left edge, that a drag is never
 * counted as a tap, and that a disabled recognizer reports nothing.
 */
#include "UiTestSupport.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"

#include <QSignalSpy>
#include <QTest>

using namespace platform;

TEST_F(ScreenTest, SegmentedControlAndSwitchReportTapsOnly)
{
    SegmentedControl segments({QStringLiteral("Name"), QStringLiteral("Date")}, window.get());
    segments.setGeometry(10, 10, 200, 32);
    Switch toggle(window.get());
    toggle.move(10, 60);
    window->makeKeyAndVisible();
    QSignalSpy segSpy(&segments, &SegmentedControl::valueChanged);
    QSignalSpy swSpy(&toggle, &Switch::toggled);

    segments.setSelectedSegmentIndex(0);
    toggle.setOn(true);
    EXPECT_EQ(segSpy.count() + swSpy.count(), 0) << "changes from code are silent";

    // Two segments across 200 px split at x = 100, so a click at x = 150 lands in the second
    // segment, index 1.
    QTest::mouseClick(&segments, Qt::LeftButton, {}, QPoint(150, 16));
    EXPECT_EQ(segments.selectedSegmentIndex(), 1);
    ASSERT_EQ(segSpy.count(), 1);
    EXPECT_EQ(segSpy.at(0).at(0).toInt(), 1);
    // The switch was turned on from code, so this click flips it off and emits toggled(false).
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.isOn());
    ASSERT_EQ(swSpy.count(), 1);
    EXPECT_FALSE(swSpy.at(0).at(0).toBool());
}

TEST_F(ScreenTest, EdgePanStartsOnlyAtTheLeftEdgeAndTapsFailWhenMoved)
{
    QWidget area(window.get());
    area.setGeometry(0, 0, 400, 400);
    QWidget child(&area); // touches on children count for the parent's gestures
    child.setGeometry(0, 0, 400, 400);
    window->makeKeyAndVisible();
    QList<GestureRecognizer::State> states;
    QPoint last;
    // The callback logs every state and the latest translation. The static_cast relies on the edge
    // recognizer being a PanGestureRecognizer.
    auto *edge = new ScreenEdgePanGestureRecognizer(&area, [&](GestureRecognizer *g) {
        states << g->state();
        last = static_cast<PanGestureRecognizer *>(g)->translation();
    });
    int taps = 0;
    new TapGestureRecognizer(&area, [&](GestureRecognizer *) { ++taps; });

    // The drag goes through a midpoint so that at least one Changed state falls between Began and
    // Ended. All events go to the child, never directly to the area.
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(&child, Qt::LeftButton, {}, from);
        QTest::mouseMove(&child, from + (to - from) / 2);
        QTest::mouseMove(&child, to);
        QTest::mouseRelease(&child, Qt::LeftButton, {}, to);
    };
    // Starting at x = 5 is at the left edge. The translation is the end minus the start, (125 - 5,
    // 110 - 100) = (120, 10).
    drag({5, 100}, {125, 110});
    EXPECT_EQ(states,
              QList<GestureRecognizer::State>({GestureRecognizer::State::Began, GestureRecognizer::State::Changed,
                                               GestureRecognizer::State::Ended}));
    EXPECT_EQ(last, QPoint(120, 10));
    EXPECT_EQ(taps, 0) << "a drag is no tap";

    states.clear();
    // A drag starting at x = 200 is far from the edge, so the edge recognizer never begins.
    drag({200, 100}, {320, 100});
    EXPECT_TRUE(states.isEmpty()) << "away from the edge";
    QTest::mouseClick(&child, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(taps, 1);
    // Once disabled, even a drag that starts at the edge produces no callbacks.
    edge->setEnabled(false);
    drag({5, 100}, {125, 110});
    EXPECT_TRUE(states.isEmpty());
}
