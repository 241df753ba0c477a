// The terms gate on its own: its texts in three languages (alert included), the language row,
// and what Agree, Decline, Go Back and Quit App report.
#include "app/TermsOfServiceView.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Clicks the gate's own buttons and reads back its labels, its signals and the preferences, so no
// main window or application object takes part. The language is shared state in
// LocalizationManager: a click in the language row changes it there, and the gate's texts are
// expected to follow. A test that compares wording therefore picks its language first. Agree and
// quit are observed as signals, while Decline leads to an alert that the gate itself owns.
class TermsOfServiceViewTest : public TempPreferencesTest {};

TEST_F(TermsOfServiceViewTest, EveryTextFollowsTheLanguageAtOnce)
{
    TermsOfServiceView gate;
    gate.show();
    // The alert is opened before the language changes, so its texts are checked while it is up.
    // The click has to return with the alert still open; an alert that ran its own blocking loop
    // would hold the test here.
    gate.declineButton()->click();
    ASSERT_TRUE(gate.showDeclineAlert());
    const struct {
        AppLanguage language;
        const char* introduction;
        const char* decline;
        const char* agree;
        const char* firstSection;
        const char* lastSection;
        const char* alert;
        const char* goBack;
        const char* quit;
    } cases[] = {
        {AppLanguage::english, "Please read and agree to the terms below before using Mirvanta Beta.", "Decline",
         "Agree and Continue", "1. Acceptance of Terms", "5. Disclaimer",
         "You cannot use the app without agreeing to the Terms of Service.", "Go Back", "Quit App"},
        {AppLanguage::korean, "Mirvanta Beta를 사용하기 전에 아래 이용약관을 읽고 동의해주세요.", "동의하지 않음",
         "동의하고 시작하기", "1. 서비스 이용 동의", "5. 면책 조항", "이용약관에 동의하지 않으면 앱을 사용할 수 없습니다.",
         "돌아가기", "앱 종료"},
        {AppLanguage::japanese, "Mirvanta Betaをご利用の前に、以下の利用規約をお読みいただき、同意してください。",
         "同意しない", "同意して始める", "1. 利用規約への同意", "5. 免責事項", "利用規約に同意しないとアプリを使用できません。",
         "戻る", "アプリを終了"},
    };
    for (const auto& c : cases) {
        // The enum value serves as the button's index, so the row has to keep the order of
        // AppLanguage.
        gate.languageButtons().at(static_cast<int>(c.language))->click();
        EXPECT_EQ(LocalizationManager::shared().currentLanguage(), c.language);
        EXPECT_EQ(gate.titleLabel()->text(), QStringLiteral("Mirvanta Beta"));
        EXPECT_EQ(gate.introductionLabel()->text(), QString::fromUtf8(c.introduction));
        EXPECT_EQ(gate.declineButton()->text(), QString::fromUtf8(c.decline));
        EXPECT_EQ(gate.agreeButton()->text(), QString::fromUtf8(c.agree));
        // Asserted rather than expected, because first() and last() below must not be called on an
        // empty list.
        ASSERT_EQ(gate.sectionTitleLabels().size(), 5);
        EXPECT_EQ(gate.sectionTitleLabels().first()->text(), QString::fromUtf8(c.firstSection));
        EXPECT_EQ(gate.sectionTitleLabels().last()->text(), QString::fromUtf8(c.lastSection));
        EXPECT_EQ(gate.declineAlert()->text(), QString::fromUtf8(c.alert));
        EXPECT_EQ(gate.goBackButton()->text(), QString::fromUtf8(c.goBack));
        EXPECT_EQ(gate.quitButton()->text(), QString::fromUtf8(c.quit));
        // Only the current language's button is marked; the buttons keep their own names.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(gate.languageButtons().at(i)->property("isCurrent").toBool(), i == static_cast<int>(c.language));
        EXPECT_EQ(gate.languageButtons().at(1)->text(), QStringLiteral("\U0001F1F0\U0001F1F7 한국어"));
    }
    // Japanese was the last case clicked, so a fresh read of the preferences has to give "ja".
    EXPECT_EQ(reloaded().stringValue(QStringLiteral("app_language")), std::optional<QString>(QStringLiteral("ja")));
    // The quotation marks inside a section belong to its text.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_TRUE(gate.sectionTextLabels().last()->text().startsWith(QStringLiteral("This App is provided \"as is.\"")));
    // Three languages with texts of different length have passed through by now, and none of them
    // may have resized the window.
    EXPECT_EQ(gate.size(), QSize(520, 640));
}

// Goes through the alert twice, first back and then out, and counts both signals after each step
// so that a report sent too early or twice shows up.
TEST_F(TermsOfServiceViewTest, AgreeReportsAndDeclineAsksFirst)
{
    TermsOfServiceView gate;
    gate.show();
    QSignalSpy agreed(&gate, &TermsOfServiceView::agreed);
    QSignalSpy quit(&gate, &TermsOfServiceView::quitRequested);

    gate.declineButton()->click();
    ASSERT_TRUE(gate.showDeclineAlert());
    // Window modality holds back input to the gate's own window only, not to the whole
    // application.
    EXPECT_EQ(gate.declineAlert()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(quit.count(), 0);
    gate.goBackButton()->click();
    // Polled, so the alert may also close a little after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gate.showDeclineAlert(); }));
    EXPECT_EQ(quit.count(), 0);
    EXPECT_EQ(agreed.count(), 0);

    gate.declineButton()->click();
    ASSERT_TRUE(gate.showDeclineAlert());
    gate.quitButton()->click();
    // The signal is only a report: nothing here ends the process, which is why the gate can still
    // be used for Agree below.
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(agreed.count(), 0);

    gate.agreeButton()->click();
    EXPECT_EQ(agreed.count(), 1);
    // The gate stores nothing itself.
    EXPECT_FALSE(prefs().contains(QStringLiteral("tos_accepted")));
}

}  // namespace
namespace {

TEST_F(TermsOfServiceViewTest, LongTextsWrapWholeAndTheTermsScroll)
{
    TermsOfServiceView gate;
    gate.show();
    // Sizes are read further down, so the window has to be on screen with its layout done first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gate));
    for (AppLanguage language : AppLanguages::allCases) {
        LocalizationManager::shared().setCurrentLanguage(language);
        // New texts only post a layout request; handling the events here makes the heights below
        // belong to the current language.
        QCoreApplication::processEvents();
        for (QLabel* text : gate.sectionTextLabels()) {
            // Every line of a section shows: no label is squeezed below the height its lines take.
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
            // Guards against cut-off at the side: both values are in the parent's coordinates, and
            // a label at x 0 that is 480 wide has its right edge at 479.
            EXPECT_LE(text->geometry().right(), text->parentWidget()->width());
        }
    }
    // The header and the buttons stay where they are; only the terms move.
    const QWidget* content = gate.sectionTextLabels().first()->parentWidget();
    // The parent of the content is the area it is seen through, so being taller than that is what
    // makes the terms scroll.
    EXPECT_GT(content->height(), content->parentWidget()->height());
    EXPECT_EQ(gate.size(), QSize(520, 640));
}

}  // namespace
