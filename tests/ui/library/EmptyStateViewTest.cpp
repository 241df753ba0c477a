/*
 * Builds the empty-state view on a player model with null outputs and checks its texts and its two
 * buttons. Language changes go through the shared localization manager to a view that already
 * exists, and file requests are caught by a test responder in place of a dialog.
 */
#include "ui/library/EmptyStateView.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "platform/FileChooser.h"
#include "support/TempPreferences.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class EmptyStateViewTest : public TempPreferencesTest {};

TEST_F(EmptyStateViewTest, EveryTextFollowsTheLanguage)
{
    PlayerViewModel vm(MediaPlayer::Config{"null", "null", 5});
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // Built once, before the loop switches languages, so the labels have to change in place.
    EmptyStateView view(&vm);
    EXPECT_EQ(view.titleLabel()->text(), "Welcome to Mirvanta Beta");
    EXPECT_EQ(view.featureTitleLabels().value(4)->text(), "Dual Subtitles");
    EXPECT_EQ(view.openFileButton()->text(), QString::fromUtf8("Open File\u2026"));

    struct Case {
        AppLanguage language;
        const char* title;
        const char* subtitle;
        const char* firstRowDescription;
        const char* browserButton;
    };
    // English comes last, so it is reached by switching back from Japanese and not just as the
    // starting state.
    const Case cases[] = {
        {AppLanguage::korean, "Mirvanta Beta에 오신 것을 환영합니다",
         "작은 것까지 제대로. 파일을 드래그하거나 아래 버튼을 눌러 시작하세요.",
         "다양한 포맷, 속도 조절, A-B 구간 반복, 북마크 — 놓치는 것 없이", "웹 브라우저 열기"},
        {AppLanguage::japanese, "Mirvanta Betaへようこそ",
         "細部までちゃんと。ファイルをドラッグするか、下のボタンで始めましょう。",
         "多様なフォーマット、速度調整、A-Bリピート、ブックマーク — 見逃しなく", "ウェブブラウザを開く"},
        {AppLanguage::english, "Welcome to Mirvanta Beta",
         "Gets the little things right. Drag a file or click below to get started.",
         "Multiple formats, speed control, A-B repeat, bookmarks — nothing overlooked", "Open Web Browser"},
    };
    for (const Case& c : cases) {
        LocalizationManager::shared().setCurrentLanguage(c.language);
        EXPECT_EQ(view.titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(view.subtitleLabel()->text(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(view.featureDescriptionLabels().value(0)->text(), QString::fromUtf8(c.firstRowDescription));
        EXPECT_EQ(view.openBrowserButton()->text(), QString::fromUtf8(c.browserButton));
    }
    EXPECT_EQ(view.featureTitleLabels().size(), 5);
}

TEST_F(EmptyStateViewTest, ButtonsAskForTheOpenPanelAndTheBrowser)
{
    PlayerViewModel vm(MediaPlayer::Config{"null", "null", 5});
    EmptyStateView view(&vm);
    QList<FileChooser::Request> asked;
    // Answers in place of the file dialog: it records the request and returns no files, so nothing
    // gets opened.
    FileChooser::setTestResponder([&](const FileChooser::Request& request) {
        asked.append(request);
        return QList<QUrl>{};
    });
    view.openFileButton()->click();
    // The request need not arrive within `click()`, so the test waits up to two seconds. It
    // asserts because `first()` below needs a non-empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 2000));
    // The responder is static and captures the local list by reference, so it is cleared before
    // that list goes away.
    FileChooser::setTestResponder({});
    EXPECT_EQ(asked.first().kind, FileChooser::Kind::OpenFiles);
    EXPECT_TRUE(asked.first().allowsMultiple);
    view.openBrowserButton()->click();
    EXPECT_TRUE(vm.isBrowserMode());
    view.openBrowserButton()->click();
    EXPECT_TRUE(vm.isBrowserMode()) << "pressing again leaves browser mode on";
}

}  // namespace
