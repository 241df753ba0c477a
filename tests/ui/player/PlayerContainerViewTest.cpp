/*
 * Checks the player screen, first its two pure functions (picture rectangle and key table), then
 * the whole widget on a real PlayerViewModel. The fixture places the screen in a plain window that
 * records the keys nobody took. Tests change the model and read the widgets, or send mouse, key
 * and drop events and read the model, so both directions of the binding are covered. The window
 * stays hidden except where a test needs real layout, which is why visibility is asked with
 * isVisibleTo(screen).
 */
#include "ui/player/PlayerContainerView.h"

#include "playback/PlayerViewModel.h"
#include "support/TempPreferences.h"
#include "ui/player/MultiSubtitleOverlayView.h"
#include "ui/player/PlayerInteractionView.h"
#include "ui/player/PlayerStateOverlay.h"
#include "ui/player/VideoAdjustmentsPanel.h"
#include "ui/player/SubtitleOverlayView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using Mode = PlayerViewModel::AspectRatioMode;
using Action = PlayerContainerView::KeyAction;

// Fit keeps the whole picture inside the screen, fill covers the screen and lets the excess hang
// over evenly on both sides, which gives negative origins. The other modes fix the width, fix the
// height, or ignore the ratio.
TEST(PlayerContainerPicture, RectanglePerAspectMode)
{
    struct Case {
        const char* name;
        QSizeF screen;
        double ratio;
        Mode mode;
        QRectF expected;
    };
    const double r43 = 4.0 / 3.0;
    const double r169 = 16.0 / 9.0;
    // Worked rows: 4:3 fit in 1600x900 is 900 * 4/3 = 1200 wide, leaving (1600 - 1200) / 2 = 200
    // on each side. The same picture filled is 1600 / (4/3) = 1200 high, so y is (900 - 1200) / 2
    // = -150. Fill height with ratio 16/9 * 1.2 is 1920 wide, so x is -160. With zero height the
    // picture has no width either and sits at x = 50, the middle of 100.
    const Case cases[] = {
        {"4:3 fit in 16:9 has bars left and right", {1600, 900}, r43, Mode::fit, {200, 0, 1200, 900}},
        {"16:9 fit in 4:3 has bars top and bottom", {800, 600}, r169, Mode::fit, {0, 75, 800, 450}},
        {"4:3 fill in 16:9 spans the width, top and bottom cut", {1600, 900}, r43, Mode::fill, {0, -150, 1600, 1200}},
        {"16:9 fill in 4:3 spans the height", {800, 600}, r169, Mode::fill, {-133.33333333333334, 0, 1066.6666666666667, 600}},
        {"fill width", {800, 600}, r169, Mode::fillWidth, {0, 75, 800, 450}},
        {"fill width of a tall picture", {1600, 900}, r43, Mode::fillWidth, {0, -150, 1600, 1200}},
        {"fill height", {1600, 900}, r169 * 1.2, Mode::fillHeight, {-160, 0, 1920, 900}},
        {"stretch takes the screen", {1600, 900}, r43, Mode::stretch, {0, 0, 1600, 900}},
        {"zero height: c divides by 1, r·H uses H", {100, 0}, r43, Mode::fit, {50, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The ratios are not exact in binary, so each side is compared with a small tolerance.
        const QRectF rect = PlayerContainerView::pictureRect(c.screen, c.ratio, c.mode);
        EXPECT_NEAR(rect.x(), c.expected.x(), 1e-6) << c.name;
        EXPECT_NEAR(rect.y(), c.expected.y(), 1e-6) << c.name;
        EXPECT_NEAR(rect.width(), c.expected.width(), 1e-6) << c.name;
        EXPECT_NEAR(rect.height(), c.expected.height(), 1e-6) << c.name;
    }
}

TEST(PlayerContainerKeys, KeyTable)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Action> expected;
    };
    // The helpers wrap the action in an optional so that it compares directly with the result,
    // where nullopt means that the key is not handled.
    const auto seek = [](double d) { return std::optional(Action{Action::Kind::seek, d}); };
    const auto volume = [](double d) { return std::optional(Action{Action::Kind::volume, d}); };
    // The keypad flag must be ignored, since macOS sets it on arrow keys: Right with Control and
    // Keypad still seeks 30. Control and Shift change the seek step only one at a time; both
    // together give no action. The volume keys accept neither of them.
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, seek(-10)},
        {Qt::Key_Left, Qt::KeypadModifier, seek(-10)},
        {Qt::Key_Left, Qt::ControlModifier, seek(-30)},
        {Qt::Key_Left, Qt::ShiftModifier, seek(-3)},
        {Qt::Key_Right, Qt::NoModifier, seek(10)},
        {Qt::Key_Right, Qt::ControlModifier | Qt::KeypadModifier, seek(30)},
        {Qt::Key_Right, Qt::ShiftModifier, seek(3)},
        {Qt::Key_Down, Qt::NoModifier, volume(-0.1)},
        {Qt::Key_Up, Qt::NoModifier, volume(0.1)},
        {Qt::Key_Left, Qt::AltModifier, std::nullopt},
        {Qt::Key_Right, Qt::MetaModifier, std::nullopt},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Up, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Down, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
        {Qt::Key_Return, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerContainerView::keyAction(c.key, c.modifiers), c.expected)
            << "key " << c.key << " modifiers " << c.modifiers.toInt();
}

// Records the keys that the screen passes up.
class Window : public QWidget {
public:
    // Kept in order of arrival, so tests can compare the whole list.
    QList<int> keys;

protected:
    // The base class is not called, so the event stays accepted and goes no further.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

class PlayerContainerViewTest : public TempPreferencesTest {
protected:
    // The model is built first because the screen takes a raw pointer to it. The window has no
    // layout, so the screen is resized by hand to the same 1600x900, the size that the expected
    // rectangles below rest on.
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        vm = std::make_unique<PlayerViewModel>(MediaPlayer::Config{"null", "null", 5});
        window = std::make_unique<Window>();
        screen = new PlayerContainerView(vm.get(), window.get());
        window->resize(1600, 900);
        screen->resize(1600, 900);
    }
    // Destroying the window deletes the screen, its child, while the model still exists. Swapping
    // the first two lines would leave the screen with a dangling model pointer.
    void TearDown() override
    {
        window.reset();
        vm.reset();
        TempPreferencesTest::TearDown();
    }
    // One plain click at a fixed point in the picture. The view reports it only after the
    // double-click interval, so a caller that wants its effect must wait.
    void click()
    {
        QWidget* view = screen->interactionView();
        const QPointF at(400, 300);
        QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view, &release);
    }
    // Sent to the interaction view, where the keys enter, so an unhandled key has to travel
    // through the screen to reach the window.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(screen->interactionView(), &event);
    }

    std::unique_ptr<PlayerViewModel> vm;
    std::unique_ptr<Window> window;
    PlayerContainerView* screen = nullptr;
};

TEST_F(PlayerContainerViewTest, VolumeKeysClampAndOtherKeysPassUp)
{
    // Without a current item the keys are passed up instead, as the next test shows.
    vm->setHasCurrentItem(true);
    vm->setVolume(0.95f);
    // 0.95 + 0.1 would be 1.05, so the volume stops at 1; below, 0.05 - 0.1 stops at 0.
    key(Qt::Key_Up);
    EXPECT_FLOAT_EQ(vm->volume(), 1.0f);
    vm->setVolume(0.05f);
    key(Qt::Key_Down);
    EXPECT_FLOAT_EQ(vm->volume(), 0.0f);
    // Neither combination is in the key table, so the volume stays and both keys reach the window.
    // The plain Up and Down above were consumed and are missing from its list.
    key(Qt::Key_Up, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_FLOAT_EQ(vm->volume(), 0.0f);
    EXPECT_EQ(window->keys, (QList<int>{Qt::Key_Up, Qt::Key_Left}));
}

TEST_F(PlayerContainerViewTest, WithNothingLoadedKeysPassUpAndTheWelcomeCardIsOnTop)
{
    // Made without a parent; setEmptyStateView puts it among the screen's children, which also
    // makes the screen its owner.
    auto* card = new QLabel(QStringLiteral("welcome"));
    screen->setEmptyStateView(card);
    EXPECT_FALSE(vm->hasCurrentItem());
    vm->setVolume(0.5f);
    // With an item loaded this would raise the volume to 0.6.
    key(Qt::Key_Up);
    key(Qt::Key_Space);
    EXPECT_FLOAT_EQ(vm->volume(), 0.5f);
    EXPECT_EQ(window->keys, (QList<int>{Qt::Key_Up, Qt::Key_Space}));
    EXPECT_TRUE(card->isVisibleTo(screen));
    // Only the drop border lies above the card.
    const QObjectList layers = screen->children();
    EXPECT_EQ(layers.indexOf(card), layers.size() - 2);
    vm->setHasCurrentItem(true);
    EXPECT_FALSE(card->isVisibleTo(screen));
}

TEST_F(PlayerContainerViewTest, PictureAndSubtitlesFollowTheAspectMode)
{
    vm->setVideoAspectRatio(4.0 / 3.0);
    EXPECT_EQ(screen->videoFrame(), QRectF(200, 0, 1200, 900));
    // The frame has whole numbers here, so it equals the widget's integer geometry exactly.
    EXPECT_EQ(screen->pictureWidget()->geometry(), QRect(200, 0, 1200, 900));

    SubtitleTrack track;
    track.id = QUuid::createUuid();
    track.isEnabled = true;
    track.currentText = QStringLiteral("line");
    // The copy needs its own id and an empty line. It is placed first in the list to show that the
    // primary style goes to the first track with a line, not to the first track.
    SubtitleTrack silent = track;
    silent.id = QUuid::createUuid();
    silent.currentText.clear();
    vm->setSubtitleTracks({silent, track});
    ASSERT_EQ(screen->subtitleOverlay()->overlays().size(), 1) << "a track without a line is left out";
    SubtitleOverlayView* line = screen->subtitleOverlay()->overlays()[0];
    EXPECT_EQ(line->style(), vm->subtitleStyle()) << "the first shown track takes the primary style";
    EXPECT_EQ(line->videoFrame(), QRectF(200, 0, 1200, 900));

    // The line view fetched above is used again after this, so the change of mode has to update it
    // and not replace it.
    vm->setAspectRatioMode(Mode::fill);
    EXPECT_EQ(screen->videoFrame(), QRectF(0, -150, 1600, 1200));
    EXPECT_EQ(line->videoFrame(), screen->videoFrame()) << "subtitles move with the picture";
}

TEST_F(PlayerContainerViewTest, SubtitleDragWritesTheModel)
{
    SubtitleTrack track;
    track.id = QUuid::createUuid();
    track.isEnabled = true;
    track.currentText = QStringLiteral("drag");
    vm->setSubtitleTracks({track});
    // Emits the signal in place of a real drag. The offset must go into the model and come back
    // from there to the line's view.
    emit screen->subtitleOverlay()->primaryDragEnded(-0.2, true);
    EXPECT_DOUBLE_EQ(vm->subtitleDragOffsetY(), -0.2);
    EXPECT_TRUE(vm->isDragOffsetActive());
    EXPECT_DOUBLE_EQ(screen->subtitleOverlay()->overlays()[0]->dragOffsetY(), -0.2);
}

TEST_F(PlayerContainerViewTest, TransportShowsOnlyWhenReadyAndPausedOrHovered)
{
    using State = PlayerViewModel::MediaLoadingState;
    EXPECT_FALSE(screen->isTransportVisible());
    // Three conditions are met one after another: an item, the ready state, and playback paused.
    // Until then the row is hidden.
    vm->setHasCurrentItem(true);
    vm->setMediaLoadingState(State::ready());
    vm->setIsPlaying(false);
    EXPECT_TRUE(screen->isTransportVisible());
    EXPECT_TRUE(screen->transportRow()->isVisibleTo(screen));
    // No pointer hovers over the screen in this test, so starting playback is enough to hide the
    // row.
    vm->setIsPlaying(true);
    EXPECT_FALSE(screen->transportRow()->isVisibleTo(screen));
    for (const State& state : {State::loading(), State::stalled(), State::failed(QStringLiteral("x"))}) {
        // Paused again in each round, so that only the loading state can be what hides the row.
        vm->setIsPlaying(false);
        vm->setMediaLoadingState(state);
        EXPECT_FALSE(screen->isTransportVisible());
    }
}

TEST_F(PlayerContainerViewTest, ABBadgeShowsBothPoints)
{
    EXPECT_FALSE(screen->abRepeatBadge()->isVisibleTo(screen));
    // Point A alone brings up the badge, with dashes standing for the unset B. The labels use the
    // playback time format: 65 s is 01:05, and 3725 s is 1 h 2 min 5 s.
    vm->setAbRepeatA(65.0);
    EXPECT_TRUE(screen->abRepeatBadge()->isVisibleTo(screen));
    EXPECT_EQ(screen->abRepeatALabel()->text(), "A: 01:05");
    EXPECT_EQ(screen->abRepeatBLabel()->text(), "B: --:--");
    vm->setAbRepeatB(3725.0);
    EXPECT_EQ(screen->abRepeatBLabel()->text(), "B: 1:02:05");
    // Clearing A is enough to hide the badge.
    vm->setAbRepeatA(std::nullopt);
    EXPECT_FALSE(screen->abRepeatBadge()->isVisibleTo(screen));
}

TEST_F(PlayerContainerViewTest, DoubleClickTogglesFullScreenAndSavesTheSidebars)
{
    // Only the playlist is set here; the library check at the end relies on the library being
    // visible in a new model.
    vm->setIsPlaylistVisible(true);
    // Calls the closure that the screen installed, which leaves click timing out of this test.
    screen->interactionView()->onDoubleClick();
    EXPECT_TRUE(vm->isFullScreen());
    EXPECT_FALSE(vm->isLibraryVisible());
    EXPECT_FALSE(vm->isPlaylistVisible());
    screen->interactionView()->onDoubleClick();
    EXPECT_FALSE(vm->isFullScreen());
    EXPECT_TRUE(vm->isLibraryVisible());
    EXPECT_TRUE(vm->isPlaylistVisible());
}

TEST_F(PlayerContainerViewTest, DroppedFilesGoToTheModelsQueue)
{
    const QString path = tempPath(QStringLiteral("dropped.mp4"));
    // An empty file is enough: the drop needs a local path that exists, not playable media.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Sends the enter event and then the drop, as a real drag does, and reports whether both were
    // accepted. The events only point to the mime data, so it has to outlive both calls.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(screen, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(screen, &event);
        return enter.isAccepted() && event.isAccepted();
    };
    // A web address is refused; only the local file below is taken.
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.com/a.mp4"))}));
    EXPECT_TRUE(drop({QUrl::fromLocalFile(path)}));
    EXPECT_FALSE(screen->isDropTargeted());
    // The queue is not expected to be filled when the drop returns, so the test runs the event
    // loop for up to five seconds until the item appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->playlist().items.size() == 1; }, 5000));
    EXPECT_EQ(vm->currentMediaURL(), QUrl::fromLocalFile(path));
}

TEST_F(PlayerContainerViewTest, SingleClickIsJudgedByTheStateAtTheClick)
{
    constexpr int interval = 80;
    // A short interval keeps the waits brief; each wait below is three intervals, 240 ms, so that
    // the single-click timer has surely fired.
    screen->interactionView()->setDoubleClickInterval(interval);
    vm->setHasCurrentItem(true);
    ASSERT_FALSE(vm->isPlaying());

    // A click on the paused picture, then Space before the click is reported: Space plays, and
    // the late click leaves it playing.
    click();
    key(Qt::Key_Space);
    ASSERT_TRUE(vm->isPlaying());
    QTest::qWait(interval * 3);
    EXPECT_TRUE(vm->isPlaying()) << "a click made while paused paused the playback Space started";

    // A click on the playing picture pauses once the interval has passed.
    click();
    EXPECT_TRUE(vm->isPlaying()) << "paused before the double-click interval passed";
    QTest::qWait(interval * 3);
    EXPECT_FALSE(vm->isPlaying());

    // A click while playing, then Space pausing it: the late click does not start it again.
    key(Qt::Key_Space);
    ASSERT_TRUE(vm->isPlaying());
    // On its own this click would pause, but Space does so first, so the late report must find
    // nothing left to do.
    click();
    key(Qt::Key_Space);
    ASSERT_FALSE(vm->isPlaying());
    QTest::qWait(interval * 3);
    EXPECT_FALSE(vm->isPlaying());
}

TEST_F(PlayerContainerViewTest, AdjustmentsPanelSitsInsideTheBottomTrailingCorner)
{
    vm->setIsVideoAdjustmentsPanelVisible(true);
    // The panel's real geometry is needed, so here the window is shown.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const QSize size : {QSize(1600, 900), QSize(870, 560), QSize(400, 280)}) {
        screen->resize(size);
        // Lets the pending layout requests run before the geometry is read.
        QApplication::processEvents();
        const QRect panel = screen->adjustmentsPanel()->geometry();
        EXPECT_EQ(panel.width(), 280) << size.width();
        EXPECT_TRUE(screen->rect().contains(panel)) << size.width() << "x" << size.height();
        // The exact corner is checked only where the panel fits with 12 px above and below it. On
        // a lower screen it is enough that the panel stays inside.
        if (size.height() >= panel.height() + 24) {
            // QRect::right() is left + width - 1, so a 12 px margin at width 1600 puts the edge at
            // 1587.
            EXPECT_EQ(panel.right(), size.width() - 1 - 12) << size.width();
            EXPECT_EQ(panel.bottom(), size.height() - 1 - 12) << size.width();
        }
        // The close button and the reset button are inside the screen.
        for (QWidget* part : {static_cast<QWidget*>(screen->adjustmentsPanel()->closeButton()),
                              static_cast<QWidget*>(screen->adjustmentsPanel()->resetButton())}) {
            // A child's own geometry is relative to its parent, so the position is mapped to the
            // screen first.
            const QRect inScreen(part->mapTo(screen, QPoint(0, 0)), part->size());
            EXPECT_TRUE(screen->rect().contains(inScreen)) << size.width();
        }
    }
}

TEST_F(PlayerContainerViewTest, ErrorMessageGetsAReadableWidth)
{
    using State = PlayerViewModel::MediaLoadingState;
    const QString shortText = QStringLiteral("Cannot play media: The server answered HTTP 404 Not Found.");
    const QString longText = QString(QStringLiteral("A long explanation of what went wrong. ")).repeated(40);
    struct Case {
        QSize screenSize;
        QString message;
        int areaWidth;
        bool scrolls;
    };
    // The message area is 400 px wide where there is room and at most 180 px high. At a screen
    // width of 400, two margins of 12 and two paddings of 24 leave 328.
    const Case cases[] = {
        {{1600, 900}, shortText, 400, false},
        {{1600, 900}, longText, 400, true},
        // A narrow screen: the area keeps inside the card's 24 px padding and the screen's margin.
        {{400, 500}, shortText, 400 - 2 * 12 - 2 * 24, false},
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const Case& c : cases) {
        screen->resize(c.screenSize);
        vm->setMediaLoadingState(State::failed(c.message));
        QApplication::processEvents();
        PlayerStateOverlay* card = screen->stateOverlay();
        ASSERT_TRUE(card->isVisibleTo(screen));
        QScrollArea* area = card->messageArea();
        EXPECT_EQ(area->width(), c.areaWidth) << c.screenSize.width();
        EXPECT_LE(area->height(), 180);
        EXPECT_TRUE(screen->rect().contains(card->geometry())) << c.screenSize.width();
        const QRect areaInCard(area->mapTo(card, QPoint(0, 0)), area->size());
        // The area must keep the card's 24 px padding free on all four sides.
        EXPECT_TRUE(card->rect().adjusted(24, 24, -24, -24).contains(areaInCard)) << c.screenSize.width();
        if (!c.scrolls) {
            // The whole text shows without a bar: one or two lines at this width.
            EXPECT_EQ(area->height(), card->messageLabel()->heightForWidth(c.areaWidth));
            EXPECT_LT(area->height(), 3 * card->messageLabel()->fontMetrics().lineSpacing());
        } else {
            // The long text reaches the height limit, and a scroll range above zero shows that the
            // rest can still be reached.
            EXPECT_EQ(area->height(), 180);
            EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        }
        // Returns to idle so that each case enters the failed state anew.
        vm->setMediaLoadingState(State::idle());
    }
}

}  // namespace
