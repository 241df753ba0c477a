/*
 * Drives the quick view's overlay with synthetic mouse and key events and checks the callbacks,
 * the state and the widgets they should change. The overlay lies over a page that counts the
 * clicks it receives, so a click that leaks through shows up as a number. Its three callbacks only
 * add to counters in the fixture, while playback goes through a real state object with null
 * outputs. Tests reach the overlay's widgets by object name, so those names are part of what is
 * tested.
 */
#include "ui/player/QuickViewPlayerOverlay.h"

#include "core/LocalizationManager.h"
#include "platform/PlayerItem.h"
#include "playback/QuickViewPlayerState.h"
#include "support/MediaFixtures.h"
#include "support/TempPreferences.h"
#include "ui/player/DoubleSlider.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

MediaPlayer::Config nullOutputs()
{
    // Null drivers for picture and sound let playback run without a video window or an audio
    // device; the other settings keep their defaults.
    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.audioOutput = "null";
    return config;
}

// The page under the overlay: it counts the clicks that reach it.
class Page : public QWidget {
public:
    int presses = 0;

protected:
    // QWidget's default double-click handler calls this one too, so a leaked double click is
    // counted as well.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class QuickViewPlayerOverlayTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        state = std::make_unique<QuickViewPlayerState>(nullOutputs());
        page = std::make_unique<Page>();
        page->resize(900, 640);
        // The page owns the overlay as its parent, which is why the fixture keeps a plain pointer.
        // The state is only lent and must outlive the overlay.
        overlay = new QuickViewPlayerOverlay(
            state.get(), [this] { ++closes; }, [this] { ++downloads; }, [this] { ++fullScreens; }, page.get());
        overlay->setGeometry(page->rect());
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void TearDown() override
    {
        // Destroying the page also destroys the overlay, so this has to come before the state that
        // the overlay points to.
        page.reset();
        state.reset();
        TempPreferencesTest::TearDown();
    }

    template <typename T>
    T* child(const char* name) const
    {
        T* widget = overlay->findChild<T*>(QString::fromLatin1(name));
        // A non-fatal check, because gtest's fatal assertions can't be used in a function that
        // returns a value.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Reads the icon's name from a dynamic property, so the tests can tell icons apart without
    // comparing pixels.
    QString symbolOf(const char* button) const { return child<QToolButton>(button)->property("symbol").toString(); }

    std::unique_ptr<QuickViewPlayerState> state;
    std::unique_ptr<Page> page;
    QuickViewPlayerOverlay* overlay = nullptr;
    int closes = 0;
    int downloads = 0;
    int fullScreens = 0;
};

TEST_F(QuickViewPlayerOverlayTest, EscapeClosesAndTheBackdropSwallowsClicks)
{
    // The key goes to the page, not to the overlay, so the window must be active before Escape can
    // be expected to take effect.
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    // Escape with a modifier must not close; only the plain key does.
    QTest::keyClick(page.get(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(closes, 0);
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);

    const QRect card = overlay->cardGeometry();
    ASSERT_FALSE(card.isEmpty());
    // Halfway between the overlay's top-left corner and the card's: a card starting at (200, 100)
    // gives (100, 50). The check below guards against a card that fills the overlay.
    const QPoint outside(card.left() / 2, card.top() / 2);
    ASSERT_FALSE(card.contains(outside));
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, outside);
    QTest::mouseDClick(overlay, Qt::LeftButton, Qt::NoModifier, outside);
    EXPECT_EQ(page->presses, 0);
    // Still the one close from Escape: clicking the backdrop neither reaches the page nor
    // dismisses the overlay.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(downloads + fullScreens, 0);
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(QuickViewPlayerOverlayTest, ButtonsCallTheirActionsAndDriveTheState)
{
    const struct {
        const char* button;
        int* counter;
    } actions[] = {{"quickViewClose", &closes}, {"quickViewDownload", &downloads}, {"quickViewFullScreen", &fullScreens}};
    for (const auto& a : actions) {
        SCOPED_TRACE(a.button);
        // The sum catches a button that also fires another's callback: it must go 0, 1, 2, 3 over
        // the loop while each counter reaches exactly 1.
        const int before = closes + downloads + fullScreens;
        QTest::mouseClick(child<QToolButton>(a.button), Qt::LeftButton);
        EXPECT_EQ(*a.counter, 1);
        EXPECT_EQ(closes + downloads + fullScreens, before + 1);
    }

    // This icon shows what the next click will do, so it reads "play" while stopped. The mute icon
    // further down shows the present state instead.
    EXPECT_EQ(symbolOf("quickViewPlayPause"), QStringLiteral("play.fill"));
    QTest::mouseClick(child<QToolButton>("quickViewPlayPause"), Qt::LeftButton);
    EXPECT_TRUE(state->isPlaying());
    EXPECT_EQ(symbolOf("quickViewPlayPause"), QStringLiteral("pause.fill"));

    EXPECT_EQ(symbolOf("quickViewMute"), QStringLiteral("speaker.wave.3.fill"));
    QTest::mouseClick(child<QToolButton>("quickViewMute"), Qt::LeftButton);
    EXPECT_TRUE(state->isMuted());
    EXPECT_EQ(symbolOf("quickViewMute"), QStringLiteral("speaker.slash.fill"));

    // The volume slider writes the state at once.
    auto* volume = child<DoubleSlider>("quickViewVolume");
    // A click at half the width should give about half volume; the tolerance absorbs the rounding
    // from pixels to a value.
    QTest::mouseClick(volume, Qt::LeftButton, Qt::NoModifier, QPoint(volume->width() / 2, volume->height() / 2));
    EXPECT_NEAR(state->volume(), 0.5, 0.05);

    // With no duration yet both skips land on 0, and the time labels read "00:00".
    QTest::mouseClick(child<QToolButton>("quickViewSkipForward"), Qt::LeftButton);
    EXPECT_EQ(state->currentTime(), 0);
    EXPECT_EQ(child<QLabel>("quickViewDuration")->text(), QStringLiteral("00:00"));
    EXPECT_EQ(child<QLabel>("quickViewCurrentTime")->text(), QStringLiteral("00:00"));
    // Without a duration the slider's maximum is 0.01 rather than 0, which keeps its range from
    // being empty.
    EXPECT_DOUBLE_EQ(child<DoubleSlider>("quickViewSeek")->maximum(), 0.01);
}

TEST_F(QuickViewPlayerOverlayTest, HelpTextsFollowTheInterfaceLanguage)
{
    const struct {
        AppLanguage language;
        const char* download;
        const char* fullScreen;
    } cases[] = {
        {AppLanguage::english, "Download", "Fullscreen (Ctrl+F)"},
        {AppLanguage::korean, "다운로드", "전체 화면 (Ctrl+F)"},
        {AppLanguage::japanese, "ダウンロード", "フルスクリーン (Ctrl+F)"},
    };
    for (const auto& c : cases) {
        // The overlay already exists when the language changes, so its tooltips must be renewed in
        // place. The shortcut in brackets stays the same in all three.
        LocalizationManager::shared().setCurrentLanguage(c.language);
        EXPECT_EQ(child<QToolButton>("quickViewDownload")->toolTip(), QString::fromUtf8(c.download));
        EXPECT_EQ(child<QToolButton>("quickViewFullScreen")->toolTip(), QString::fromUtf8(c.fullScreen));
    }
}

TEST_F(QuickViewPlayerOverlayTest, ADragOnTheSeekBarMakesOneSeekAtRelease)
{
    state->load(QUrl::fromLocalFile(MediaFixtures::clip()), QStringLiteral("A clip with a title"), std::nullopt);
    // The duration arrives some time after load() returns, and the positions checked below are
    // fractions of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->duration() > 2; }, 10000));
    EXPECT_EQ(child<QLabel>("quickViewTitle")->text(), QStringLiteral("A clip with a title"));
    state->togglePlayPause();  // paused, so the released position stays put for the check
    // Watches the player rather than the state, so it counts seeks that were really carried out.
    QSignalSpy seeks(state->player(), &MediaPlayer::seekCompleted);

    auto* seek = child<DoubleSlider>("quickViewSeek");
    const int y = seek->height() / 2;
    QTest::mousePress(seek, Qt::LeftButton, Qt::NoModifier, QPoint(seek->width() / 10, y));
    EXPECT_TRUE(state->isSeeking());
    for (int step = 2; step <= 6; ++step) {
        // Built by hand to carry the held left button in its button state; a move without it would
        // not be a drag. The steps go from 20% to 60% of the width.
        QMouseEvent move(QEvent::MouseMove, QPointF(seek->width() * step / 10.0, y), seek->mapToGlobal(QPointF(seek->width() * step / 10.0, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(seek, &move);
        QTest::qWait(150);  // ticks pass meanwhile and must not move the knob back
    }
    const double held = state->currentTime();
    // The last move was at 60%, so a clip of 2.5 s gives about 1.5 s.
    EXPECT_NEAR(held, state->duration() * 0.6, 0.2);
    EXPECT_EQ(seek->value(), held);
    QTest::qWait(400);
    EXPECT_EQ(state->currentTime(), held);
    EXPECT_TRUE(seeks.isEmpty());

    QTest::mouseRelease(seek, Qt::LeftButton, Qt::NoModifier, QPoint(seek->width() * 6 / 10, y));
    // Seeking ends with the release itself, before the player reports that the seek is done.
    EXPECT_FALSE(state->isSeeking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seeks.isEmpty(); }, 5000));
    // Leaves time for a surplus second seek to arrive before the count is taken.
    QTest::qWait(500);
    EXPECT_EQ(seeks.size(), 1);
    EXPECT_NEAR(state->player()->currentTime(), held, 0.1);
}

}  // namespace
