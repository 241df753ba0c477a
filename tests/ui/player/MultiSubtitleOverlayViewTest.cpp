/*
 * Feeds tracks to a MultiSubtitleOverlayView and checks the views that result: which style each
 * one takes, how a view is kept when the tracks change, how drags are reported and which points
 * take the mouse. The fixture gives the two roles different font scales, so a view's role shows in
 * its state. A drag goes in as mouse events and comes out as a signal, and the test then hands the
 * offset back as the owner would.
 */
#include "ui/player/MultiSubtitleOverlayView.h"

#include "ui/player/SubtitleOverlayView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// Each call makes a new id, so a test that passes the same track twice must keep the returned
// value.
SubtitleTrack track(const QString& text)
{
    SubtitleTrack t;
    t.id = QUuid::createUuid();
    t.isEnabled = true;
    t.currentText = text;
    return t;
}

// Sends press, move and release straight to the view, with no event loop between them. The move
// carries the left button only in the held buttons, and the release holds none, as real mouse
// events do.
void drag(SubtitleOverlayView* view, double dy)
{
    const QPointF local = view->rect().center();
    const QPointF global = view->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, local + QPointF(0, dy), global + QPointF(0, dy), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(0, dy), global + QPointF(0, dy), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

class MultiSubtitleOverlayViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen.resize(800, 450);
        // The screen owns this view as its parent, so the fixture has no TearDown.
        multi = new MultiSubtitleOverlayView(&screen);
        multi->setGeometry(screen.rect());
        primary = SubtitleStylePreset::builtInPresets().value(0);
        secondary = SubtitleStylePreset::secondaryDefault();
        multi->setPrimaryStyle(primary);
        multi->setSecondaryStyle(secondary);
        // The frame is 450 high, which is the height that drag distances are measured against
        // below.
        multi->setVideoFrame(QRectF(100, 0, 600, 450));
        multi->setPrimaryFontScale(1.5);
        multi->setSecondaryFontScale(1.0);
    }

    QWidget screen;
    MultiSubtitleOverlayView* multi = nullptr;
    SubtitleStylePreset primary;
    SubtitleStylePreset secondary;
};

TEST_F(MultiSubtitleOverlayViewTest, FirstTrackIsPrimaryAndLaterOnesSecondary)
{
    multi->setTracks({track("first"), track("second"), track("third")});
    const auto views = multi->overlays();
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(views[0]->style(), primary);
    EXPECT_EQ(views[0]->fontScale(), 1.5);
    EXPECT_EQ(views[1]->style(), secondary);
    EXPECT_EQ(views[2]->style(), secondary);
    EXPECT_EQ(views[2]->fontScale(), 1.0);
    EXPECT_EQ(views[1]->text(), "second");
    // Later tracks are stacked above earlier ones.
    const QObjectList order = multi->children();
    // Qt paints siblings in the order of the child list, so a higher index lies on top.
    EXPECT_LT(order.indexOf(views[0]), order.indexOf(views[2]));
}

TEST_F(MultiSubtitleOverlayViewTest, PositionFollowsTheTrackOrder)
{
    const SubtitleTrack a = track("a line");
    const SubtitleTrack b = track("b line");
    multi->setTracks({a, b});
    // The pointer is taken before the tracks change, to show afterwards that the view was reused
    // and not rebuilt.
    SubtitleOverlayView* viewOfB = multi->overlays()[1];
    EXPECT_EQ(viewOfB->style(), secondary);
    // When the first track has no line, the second becomes primary, in the same view.
    multi->setTracks({b});
    ASSERT_EQ(multi->overlays().size(), 1);
    EXPECT_EQ(multi->overlays()[0], viewOfB);
    EXPECT_EQ(viewOfB->style(), primary);
}

TEST_F(MultiSubtitleOverlayViewTest, SecondaryDragIsSharedAndReportedOnce)
{
    multi->setTracks({track("one"), track("two"), track("three")});
    QSignalSpy primaryEnded(multi, &MultiSubtitleOverlayView::primaryDragEnded);
    QSignalSpy secondaryEnded(multi, &MultiSubtitleOverlayView::secondaryDragEnded);
    // The third view is dragged, not the second, so the report must come from any secondary line:
    // -45 px over a frame height of 450 gives -0.1.
    drag(multi->overlays()[2], -45);
    EXPECT_EQ(primaryEnded.count(), 0);
    ASSERT_EQ(secondaryEnded.count(), 1);
    const double offset = secondaryEnded.at(0).at(0).toDouble();
    EXPECT_NEAR(offset, -0.1, 1e-9);
    // The owner stores the pair and hands it back: both secondary lines move together.
    multi->setSecondaryDragOffset(offset, true);
    for (int i : {1, 2}) {
        EXPECT_EQ(multi->overlays()[i]->dragOffsetY(), offset);
        EXPECT_TRUE(multi->overlays()[i]->isDragActive());
    }
    // The primary line keeps its own drag state, so the secondary pair must not reach it.
    EXPECT_FALSE(multi->overlays()[0]->isDragActive());

    drag(multi->overlays()[0], 45);
    EXPECT_EQ(primaryEnded.count(), 1);
}

TEST_F(MultiSubtitleOverlayViewTest, OnlyTheLinesTakeThePointer)
{
    multi->setTracks({track("line")});
    SubtitleOverlayView* line = multi->overlays()[0];
    // The overlay starts at the screen's origin, so the line's geometry can be used as screen
    // coordinates.
    EXPECT_EQ(screen.childAt(line->geometry().center()), line);
    EXPECT_EQ(screen.childAt(QPoint(400, 40)), nullptr) << "clicks above the line reach what lies below";
    multi->setTracks({});
    EXPECT_TRUE(multi->overlays().isEmpty());
    EXPECT_EQ(screen.childAt(QPoint(400, 400)), nullptr);
}

}  // namespace
