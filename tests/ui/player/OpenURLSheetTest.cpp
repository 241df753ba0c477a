// The Open URL sheet on the real model: the field edits the model's text both ways, Return
// opens, Escape empties and ends, blank text disables Open, and text that is no address stays.
#include "ui/player/OpenURLSheet.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "support/TempPreferences.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class OpenURLSheetTest : public TempPreferencesTest {
protected:
    // The model comes before the sheet, which takes a raw pointer to it. A failed ASSERT here
    // makes GoogleTest skip the test body, though TearDown still runs.
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        config.networkTimeoutSeconds = 2;
        vm = std::make_unique<PlayerViewModel>(config);
        vm->setIsURLInputPresented(true);
        sheet = std::make_unique<OpenURLSheet>(vm.get());
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        sheet->activateWindow();
        sheet->field()->setFocus();
    }
    // The sheet goes first because it was built on the model's raw pointer; the base class
    // finishes last, as it started first.
    void TearDown() override
    {
        sheet.reset();
        vm.reset();
        TempPreferencesTest::TearDown();
    }

    std::unique_ptr<PlayerViewModel> vm;
    std::unique_ptr<OpenURLSheet> sheet;
};

// Typing must reach the model, and a text set on the model must replace what was typed.
TEST_F(OpenURLSheetTest, FieldAndModelTextFollowEachOther)
{
    QTest::keyClicks(sheet->field(), QStringLiteral("127.0.0.1:1/a.mp4"));
    EXPECT_EQ(vm->urlInputString(), QStringLiteral("127.0.0.1:1/a.mp4"));
    vm->setUrlInputString(QStringLiteral("http://127.0.0.1:1/b.m3u8"));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("http://127.0.0.1:1/b.m3u8"));
}

TEST_F(OpenURLSheetTest, OpenIsDisabledWhileTheTextIsBlank)
{
    // Text counts as blank when it holds only spaces, tabs or line breaks. The enabled row comes
    // last, so it also shows that the button comes back after being disabled.
    const struct {
        QString text;
        bool enabled;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral(" \n\t "), false},
        {QStringLiteral(" x "), true},
    };
    for (const auto& c : cases) {
        vm->setUrlInputString(c.text);
        EXPECT_EQ(sheet->openButton()->isEnabled(), c.enabled) << c.text.toStdString();
    }
}

TEST_F(OpenURLSheetTest, ReturnOpensTheAddressWithHttpsAssumedAndEndsTheSheet)
{
    QTest::keyClicks(sheet->field(), QStringLiteral("127.0.0.1:1/clip.mp4"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // Checked right after the key press, with no wait for loading, and asserted because the next
    // line reads the optional's value.
    ASSERT_TRUE(vm->currentMediaURL().has_value());
    EXPECT_EQ(*vm->currentMediaURL(), QUrl(QStringLiteral("https://127.0.0.1:1/clip.mp4")));
    EXPECT_TRUE(vm->urlInputString().isEmpty());
    EXPECT_FALSE(vm->isURLInputPresented());
}

TEST_F(OpenURLSheetTest, ReturnWithAModifierDoesNotOpen)
{
    // The address is complete and valid, so only the Control modifier can be what keeps it from
    // opening.
    vm->setUrlInputString(QStringLiteral("http://127.0.0.1:1/clip.mp4"));
    QTest::keyClick(sheet->field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(vm->currentMediaURL().has_value());
    EXPECT_TRUE(vm->isURLInputPresented());
}

// Return does more than press the Open button: blank text disables that button, yet the key still
// ends the sheet.
TEST_F(OpenURLSheetTest, ReturnOnBlankTextStillEndsTheSheetAndOpensNothing)
{
    vm->setUrlInputString(QStringLiteral("  "));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_FALSE(vm->currentMediaURL().has_value());
    EXPECT_FALSE(vm->isURLInputPresented());
}

TEST_F(OpenURLSheetTest, TextThatIsNoAddressEndsTheSheetButStays)
{
    // Not blank, so Open is enabled; click() on a disabled button would do nothing. The scheme has
    // no host after it, so no media address comes of it, and the text is kept, unlike after a
    // successful open.
    vm->setUrlInputString(QStringLiteral("http://"));
    sheet->openButton()->click();
    EXPECT_FALSE(vm->currentMediaURL().has_value());
    EXPECT_FALSE(vm->isURLInputPresented());
    EXPECT_EQ(vm->urlInputString(), QStringLiteral("http://"));
}

TEST_F(OpenURLSheetTest, EscapeAndCancelEmptyTheTextAndEndTheSheet)
{
    QTest::keyClicks(sheet->field(), QStringLiteral("127.0.0.1:1/a.mp4"));
    QTest::keyClick(sheet->field(), Qt::Key_Escape);
    EXPECT_TRUE(vm->urlInputString().isEmpty());
    EXPECT_FALSE(vm->isURLInputPresented());
    EXPECT_FALSE(vm->currentMediaURL().has_value());

    // Escape has ended the sheet, so it is presented again and given new text before Cancel is
    // tried on the same object.
    vm->setIsURLInputPresented(true);
    vm->setUrlInputString(QStringLiteral("kept?"));
    sheet->cancelButton()->click();
    EXPECT_TRUE(vm->urlInputString().isEmpty());
    EXPECT_FALSE(vm->isURLInputPresented());
}

// Closing the window ends the sheet as Cancel does, but leaves the text in the model.
TEST_F(OpenURLSheetTest, ClosingTheWindowKeepsTheText)
{
    vm->setUrlInputString(QStringLiteral("127.0.0.1:1/a.mp4"));
    sheet->close();
    EXPECT_FALSE(vm->isURLInputPresented());
    EXPECT_EQ(vm->urlInputString(), QStringLiteral("127.0.0.1:1/a.mp4"));
}

TEST_F(OpenURLSheetTest, TextsFollowTheLanguage)
{
    const struct {
        AppLanguage language;
        const char* title;
        const char* cancel;
        const char* open;
    } cases[] = {
        {AppLanguage::english, "Open URL", "Cancel", "Open"},
        {AppLanguage::korean, "URL 열기", "취소", "열기"},
        {AppLanguage::japanese, "URLを開く", "キャンセル", "開く"},
    };
    // The sheet already exists when the language changes, so its labels must update in place. The
    // texts are stored as UTF-8 bytes and decoded for the comparison.
    for (const auto& c : cases) {
        LocalizationManager::shared().setCurrentLanguage(c.language);
        EXPECT_EQ(sheet->titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(sheet->cancelButton()->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(sheet->openButton()->text(), QString::fromUtf8(c.open));
    }
    // Relies on Japanese being the last row above; another row order would break this check.
    EXPECT_EQ(sheet->hintLabel()->text(), QStringLiteral("メディアURL（mp4, m3u8/HLS, mp3等）を入力してください。"));
}

}  // namespace
