// The main window's own part of full screen: the menu bar goes, its shortcuts stay, Esc leaves;
// and its two pages, the terms gate and the content, each made when first shown.
#include "app/MainWindow.h"

#include "AppTestSupport.h"
#include "app/ContentView.h"
#include "app/TermsOfServiceView.h"
#include "app/TopBar.h"
#include "playback/PlayerViewModel.h"

#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

class MainWindowTest : public AppTest {};

TEST_F(MainWindowTest, FullScreenHidesTheMenuBarAndEscapeLeaves)
{
    app->setTosAccepted(true);
    MainWindow* window = app->newWindow();
    PlayerViewModel* vm = app->playerViewModel();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(window->menuBar()->isVisible());

    // Outside full screen Esc does nothing to the window.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(window->isFullScreen());

    // The menu's own shortcut enters full screen.
    QTest::keyClick(window->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreen(); }, 3000));
    EXPECT_TRUE(vm->isFullScreen());
    EXPECT_FALSE(window->menuBar()->isVisible());

    // With the bar hidden its shortcuts still reach the player: Ctrl+F leaves again.
    QTest::keyClick(window->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreen(); }, 3000));
    EXPECT_FALSE(vm->isFullScreen());
    EXPECT_TRUE(window->menuBar()->isVisible());

    // Esc leaves full screen and brings the bar back.
    QTest::keyClick(window->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreen(); }, 3000));
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreen(); }, 3000));
    EXPECT_FALSE(vm->isFullScreen());
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_TRUE(window->contentView()->topBar()->isVisible());
}

TEST_F(MainWindowTest, TheGateIsMadeWhenFirstShownAndTheContentOnAcceptance)
{
    // A start with the terms accepted builds no gate.
    app->setTosAccepted(true);
    MainWindow* window = app->newWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->termsView(), nullptr);
    ASSERT_NE(window->contentView(), nullptr);
    EXPECT_TRUE(window->contentView()->isVisible());

    // The flag cleared (from anywhere): the gate comes, then the same content again.
    app->setTosAccepted(false);
    ASSERT_NE(window->termsView(), nullptr);
    EXPECT_TRUE(window->termsView()->isVisible());
    EXPECT_FALSE(window->contentView()->isVisible());
    ContentView* content = window->contentView();
    window->termsView()->agreeButton()->click();
    EXPECT_TRUE(app->tosAccepted());
    EXPECT_EQ(window->contentView(), content);
    EXPECT_TRUE(content->isVisible());
    EXPECT_FALSE(window->termsView()->isVisible());
}

}  // namespace
