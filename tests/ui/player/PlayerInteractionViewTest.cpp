/*
 * Checks how the interaction view turns raw mouse and key events into callbacks. A release starts
 * a wait for the double-click interval: if it runs out, one primary click is reported, and if a
 * second click comes first, the double is reported at once and the single is dropped. Keys go to
 * the Space closure, to the key callback or up to the parent, depending on whether interaction is
 * enabled. The fixture counts the callbacks, and its parent widget records the keys passed up.
 */
#include "ui/player/PlayerInteractionView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

namespace {

// The parent sees what the view passes up.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    // Does not call the base class, so the key stays accepted and stops here.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

class PlayerInteractionViewTest : public ::testing::Test {
protected:
    // In milliseconds; short so that the tests can wait it out, yet long enough for several clicks
    // sent in a row to fall inside it.
    static constexpr int kInterval = 60;

    void SetUp() override
    {
        parent.resize(300, 200);
        view = new PlayerInteractionView(&parent);
        view->resize(300, 200);
        view->setDoubleClickInterval(kInterval);
        view->onPrimaryClick = [this] { ++primary; };
        view->onDoubleClick = [this] { ++doubles; };
    }

    // Sends only plain presses and releases, without Qt's own double-click event, so the view has
    // to recognise a double by its own timing.
    void click()
    {
        const QPointF at(100, 100);
        QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &release);
    }

    // Lets the single-click timer run out.
    void waitPastInterval() { QTest::qWait(kInterval * 3); }

    // Returns whether the key reached the parent widget.
    bool passesUp(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The list grows over several calls in one test, so the count before and after is
        // compared, not the content.
        const qsizetype before = parent.keys.size();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view, &event);
        return parent.keys.size() > before;
    }

    KeyRecorder parent;
    PlayerInteractionView* view = nullptr;
    int primary = 0;
    int doubles = 0;
};

TEST_F(PlayerInteractionViewTest, SingleClickIsReportedOnceAfterTheInterval)
{
    click();
    EXPECT_EQ(primary, 0) << "reported before the double-click interval passed";
    EXPECT_TRUE(view->hasPendingSingleClick());
    waitPastInterval();
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(doubles, 0);
}

TEST_F(PlayerInteractionViewTest, DoubleClickReportsOnlyTheDoubleAtTheSecondRelease)
{
    click();
    click();
    // Checked before any wait: the double is reported during the second release, not when the
    // interval ends.
    EXPECT_EQ(doubles, 1);
    waitPastInterval();
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(doubles, 1);
}

TEST_F(PlayerInteractionViewTest, TripleClickReportsDoubleThenOnePrimary)
{
    click();
    click();
    // The double has used up the first two clicks, so the third starts a new wait and ends as a
    // single.
    click();
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(primary, 0);
    waitPastInterval();
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(doubles, 1);
}

TEST_F(PlayerInteractionViewTest, ClicksFartherApartThanTheIntervalAreSingles)
{
    click();
    waitPastInterval();
    click();
    waitPastInterval();
    EXPECT_EQ(primary, 2);
    EXPECT_EQ(doubles, 0);
}

TEST_F(PlayerInteractionViewTest, DisabledViewStillReportsClicksButTakesNoFocus)
{
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    view->setInteractionEnabled(false);
    click();
    click();
    // Focus is requested on a later turn of the event loop, so the loop must run before its
    // absence means anything.
    QApplication::processEvents();
    EXPECT_EQ(doubles, 1);
    EXPECT_FALSE(view->hasFocus());
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
}

TEST_F(PlayerInteractionViewTest, EnabledViewTakesTheFocusOnALaterTurn)
{
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // A widget has focus only while its window is active.
    parent.activateWindow();
    view->setInteractionEnabled(true);
    click();
    EXPECT_FALSE(view->hasFocus()) << "the focus request is deferred";
    QTRY_VERIFY_WITH_TIMEOUT(view->hasFocus(), 1000);
}

TEST_F(PlayerInteractionViewTest, KeyRouting)
{
    int spaces = 0;
    QList<int> offered;
    view->onSpaceKey = [&] { ++spaces; };
    // Accepts Left and refuses everything else, recording each key it is offered.
    view->onKeyEvent = [&](QKeyEvent* event) {
        offered.append(event->key());
        return event->key() == Qt::Key_Left;
    };

    // Disabled: every key goes to the parent, Space included, and nothing is offered.
    view->setInteractionEnabled(false);
    EXPECT_TRUE(passesUp(Qt::Key_Space));
    EXPECT_TRUE(passesUp(Qt::Key_Left));
    EXPECT_EQ(spaces, 0);
    EXPECT_TRUE(offered.isEmpty());

    view->setInteractionEnabled(true);
    // Space counts with a modifier held as well.
    EXPECT_FALSE(passesUp(Qt::Key_Space, Qt::ShiftModifier));
    EXPECT_EQ(spaces, 1);
    EXPECT_TRUE(offered.isEmpty()) << "Space is not offered to the key callback";

    EXPECT_FALSE(passesUp(Qt::Key_Left));
    EXPECT_TRUE(passesUp(Qt::Key_A)) << "a key the callback refuses goes up";
    EXPECT_EQ(offered, (QList<int>{Qt::Key_Left, Qt::Key_A}));

    // Space is consumed even with no closure; other keys go up with no key callback.
    view->onSpaceKey = nullptr;
    view->onKeyEvent = nullptr;
    EXPECT_FALSE(passesUp(Qt::Key_Space));
    EXPECT_TRUE(passesUp(Qt::Key_Left));
}

TEST_F(PlayerInteractionViewTest, UnhandledKeysReachTheParentWidget)
{
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    view->setInteractionEnabled(true);
    // Refuses every key, so B must go up. Space is still consumed, though no Space closure is set.
    view->onKeyEvent = [](QKeyEvent*) { return false; };
    view->setFocus();
    // A key click is a press and a release; the parent records presses only, so B appears once.
    QTest::keyClick(view, Qt::Key_B);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(parent.keys, QList<int>{Qt::Key_B});
}

}  // namespace
