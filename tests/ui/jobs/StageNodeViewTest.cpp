/*
 * Checks a stage node through its flags: what it reports, which colour fills its circle and how
 * its pulse runs. The node is shown before it is examined, then the flags are changed on the live
 * widget. The pulse test follows one node from active to completed and back to active, so its
 * steps depend on their order.
 */
#include "ui/jobs/StageNodeView.h"

#include "ui/jobs/JobSheetParts.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

// A node shown as the sheet shows it, so the pulse starts on screen.
static std::unique_ptr<StageNodeView> shownNode(bool completed, bool active)
{
    auto node = std::make_unique<StageNodeView>(4, QStringLiteral("API Call"), completed, active);
    node->show();
    return node;
}

TEST(StageNodeView, DrawsEachCombinationOfFlags)
{
    struct Case {
        bool completed, active, failed;
        bool highlighted;
        double ringWidth, ringOpacity;
        bool pulsing;
        // The fill at the circle's centre-left: 'a' accent, 'r' the failure red, '-' neither.
        char fill;
    };
    // Failed alone is neither highlighted nor pulsing, yet it has a fill of its own; the title is
    // the other thing that sets it apart from a step still to come.
    for (const Case& c : {Case{false, false, false, false, 1, 1, false, '-'},
                          Case{true, false, false, true, 1, 1, false, 'a'},
                          Case{false, true, false, true, 3, 0.55, true, 'a'},
                          Case{false, false, true, false, 1, 1, false, 'r'}}) {
        SCOPED_TRACE(testing::Message() << "completed " << c.completed << " active " << c.active << " failed " << c.failed);
        auto node = shownNode(c.completed, c.active);
        node->setFailed(c.failed);
        EXPECT_EQ(node->isFailed(), c.failed);
        EXPECT_EQ(node->isHighlighted(), c.highlighted);
        EXPECT_DOUBLE_EQ(node->ringWidth(), c.ringWidth);
        EXPECT_DOUBLE_EQ(node->ringOpacity(), c.ringOpacity);
        EXPECT_EQ(node->isPulsing(), c.pulsing);
        EXPECT_EQ(node->titleLabel()->text(), QStringLiteral("API Call"));
        EXPECT_EQ(node->titleLabel()->width(), StageNodeView::titleWidth);
        // A failed step is one the job reached: its title reads like a done one.
        EXPECT_EQ(node->titleLabel()->foregroundRole(),
                  c.highlighted || c.failed ? QPalette::WindowText : QPalette::PlaceholderText);
        const QImage image = node->grab().toImage();
        // Sampled ten pixels left of the middle, at the circle's mid-height. The offsets count
        // image pixels, which equal widget units at a device pixel ratio of 1.
        const QColor centreLeft = image.pixelColor(image.width() / 2 - 10, 8 + StageNodeView::circleSize / 2);
        const QColor accent = node->palette().color(QPalette::Highlight);
        // Comparing two booleans checks presence and absence at once: for '-' both lines need the
        // colour to differ.
        EXPECT_EQ(centreLeft == accent, c.fill == 'a') << centreLeft.name().toStdString();
        EXPECT_EQ(centreLeft == JobSheetParts::kRed, c.fill == 'r') << centreLeft.name().toStdString();
    }
}

TEST(StageNodeView, PulseSwingsWhileActiveAndStopsWhenNot)
{
    auto node = shownNode(false, true);
    ASSERT_TRUE(node->isPulsing());
    // The predicate below returns false on purpose, so the wait runs its full time and samples the
    // scale at each poll.
    double peak = 1.0;
    (void)QTest::qWaitFor(
        [&] {
            peak = std::max(peak, node->pulseScale());
            return false;
        },
        StageNodeView::pulseMilliseconds + 200);
    // The lower bound is loose because polling can miss the exact top of the swing.
    EXPECT_GT(peak, 1.1);
    EXPECT_LE(peak, StageNodeView::pulsePeak + 1e-9);

    // Turning completed ends the pulse and puts the ring back at rest.
    node->setActive(false);
    node->setCompleted(true);
    EXPECT_FALSE(node->isPulsing());
    EXPECT_DOUBLE_EQ(node->pulseScale(), 1.0);
    EXPECT_DOUBLE_EQ(node->ringWidth(), 1.0);

    // Active again (a retried chunk): a fresh pulse from rest.
    node->setCompleted(false);
    node->setActive(true);
    EXPECT_TRUE(node->isPulsing());
    // Read straight after the start, so a pulse resumed from the middle of its swing would show a
    // larger scale.
    EXPECT_LT(node->pulseScale(), 1.01);
}

TEST(StageNodeView, LongTitleWrapsInsideTheBox)
{
    auto node = std::make_unique<StageNodeView>(6, QStringLiteral("VAD Refine and a much longer title"), false, false);
    node->show();
    EXPECT_EQ(node->titleLabel()->width(), StageNodeView::titleWidth);
    EXPECT_TRUE(node->titleLabel()->wordWrap());
    // More than one and a half line heights means the title took at least two lines.
    EXPECT_GT(node->titleLabel()->height(), node->titleLabel()->fontMetrics().height() * 1.5);
}
