/*
 * Tests the menu for opening and generating subtitles through the two model flags it drives: one
 * presents the file importer, the other shows the transcription sidebar. Entries are looked up by
 * their text in the current language.
 */
#include "ui/player/SubtitleFileMenuView.h"

#include "PlayerModelFixture.h"
#include "core/LocalizationManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SubtitleFileMenuViewTest : public PlayerModelTest {
protected:
    void SetUp() override
    {
        PlayerModelTest::SetUp();
        view = std::make_unique<SubtitleFileMenuView>(vm.get());
    }
    void TearDown() override
    {
        view.reset();
        PlayerModelTest::TearDown();
    }
    std::unique_ptr<SubtitleFileMenuView> view;
};

TEST_F(SubtitleFileMenuViewTest, OpenWorksWithoutMediaAndRaisesTheImporterOnTheNextTurn)
{
    EXPECT_FALSE(find(view->fileMenu(), "Generate Subtitles")->isEnabled());
    QSignalSpy presented(vm.get(), &PlayerViewModel::isSubtitleImporterPresentedChanged);
    QAction* open = find(view->fileMenu(), "Open Subtitle File…");
    ASSERT_TRUE(open && open->isEnabled());
    open->trigger();
    // The flag must not change inside trigger() but later, from the event loop, so the test has to
    // wait for it.
    EXPECT_FALSE(vm->isSubtitleImporterPresented());
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->isSubtitleImporterPresented(); }, 1000));
    // The importer is already presented, so asking again changes nothing and the signal count
    // stays at 1.
    find(view->fileMenu(), "Open Subtitle File…")->trigger();
    QTest::qWait(50);
    EXPECT_EQ(presented.count(), 1);
}

TEST_F(SubtitleFileMenuViewTest, GenerateFlipsTheSidebarWhileAnItemIsLoaded)
{
    ASSERT_TRUE(loadClip());
    QAction* generate = find(view->fileMenu(), "Generate Subtitles");
    ASSERT_TRUE(generate->isEnabled());
    // The same entry shows and hides: the first trigger turns the sidebar on, the second turns it
    // off.
    generate->trigger();
    EXPECT_TRUE(vm->isTranscriptionVisible());
    find(view->fileMenu(), "Generate Subtitles")->trigger();
    EXPECT_FALSE(vm->isTranscriptionVisible());
}

TEST_F(SubtitleFileMenuViewTest, TextsFollowTheLanguage)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(view->toolTip(), "자막 파일 및 생성");
    // Compares the whole list, so order and number of entries are checked along with the wording.
    EXPECT_EQ(texts(view->fileMenu()), QStringList({"자막 파일 열기…", "자막 생성"}));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(view->toolTip(), "字幕ファイルと生成");
    EXPECT_EQ(texts(view->fileMenu()), QStringList({"字幕ファイルを開く…", "字幕生成"}));
}

}  // namespace
