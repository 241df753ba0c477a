// The settings window's sidebar and its selection kept in step with the stored category.
#include "ui/settings/SettingsView.h"

#include "core/LocalizationManager.h"
#include "platform/Preferences.h"
#include "support/TempPreferences.h"
#include "ui/settings/APISettingsPane.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/WordWrapLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>

#include <QListWidget>
#include <QSplitter>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the settings view through real clicks and through writes to the stored category, and
// checks that the sidebar row, the selection and the visible pane agree. The stored value is the
// shared state: a click writes it, and a write from elsewhere moves the view. A value that matches
// no category selects Subtitles, and whether the key is then rewritten depends on whether the
// selection had to change. The other tests cover the lifetime of a pane, a language change while
// the view is open, and the size limits of the window and its sidebar.
const QString kKey = u"settings_selected_category"_s;

class SettingsViewTest : public TempPreferencesTest {
protected:
    std::unique_ptr<SettingsView> openView()
    {
        auto view = std::make_unique<SettingsView>(nullptr, nullptr, nullptr);
        view->show();
        return view;
    }
    // The row is found by the category's position in allCases(), so the sidebar must list the
    // categories in that order. Item rectangles are in viewport coordinates, and the click
    // therefore goes to the viewport and not to the list itself.
    static void click(SettingsView& view, SettingsCategory category)
    {
        QListWidget* list = view.sidebar();
        const QRect rect = list->visualItemRect(list->item(SettingsCategories::allCases().indexOf(category)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The marker text keeps a missing key apart from a key that holds an empty string.
    QString stored() const { return Preferences::shared().stringOr(kKey, u"<absent>"_s); }
};

TEST(SettingsCategoryTest, RawValuesMatchExactly)
{
    const QStringList raw{u"subtitles"_s, u"video"_s, u"browser"_s, u"downloads"_s,
                          u"api"_s, u"transcription"_s, u"translation"_s, u"prompt"_s};
    // The sizes must agree before the loop uses one index for both lists. The raw values are
    // stored between runs, so their spelling and the order here are both pinned.
    ASSERT_EQ(SettingsCategories::allCases().size(), raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(SettingsCategories::rawValue(SettingsCategories::allCases()[i]), raw[i]);
        EXPECT_EQ(SettingsCategories::fromRawValue(raw[i]), SettingsCategories::allCases()[i]);
    }
    // Matching is exact: another case, an empty string or a leading space all fall back to
    // Subtitles.
    for (const QString& other : {u"Browser"_s, u""_s, u"API"_s, u" api"_s})
        EXPECT_EQ(SettingsCategories::parse(other), SettingsCategory::subtitles) << other.toStdString();
}

TEST_F(SettingsViewTest, FirstStartOpensSubtitlesAndWritesNothing)
{
    auto view = openView();
    EXPECT_EQ(view->selection(), SettingsCategory::subtitles);
    EXPECT_EQ(view->sidebar()->currentRow(), 0);
    // Falling back to the first category on show is not a choice by the user, so the key stays
    // absent.
    EXPECT_FALSE(Preferences::shared().contains(kKey));
    EXPECT_EQ(view->rowTitle(SettingsCategory::api)->text(), u"API & Auth"_s);
    EXPECT_EQ(view->rowSummary(SettingsCategory::transcription)->text(), u"Engine, language, API & Whisper"_s);
}

TEST_F(SettingsViewTest, ClickStoresTheCategoryAndAnOutsideWriteSwitchesThePane)
{
    auto view = openView();
    click(*view, SettingsCategory::api);
    EXPECT_EQ(view->selection(), SettingsCategory::api);
    EXPECT_EQ(stored(), u"api"_s);
    EXPECT_NE(qobject_cast<APISettingsPane*>(view->currentPane()), nullptr);

    Preferences::shared().setString(kKey, u"video"_s);
    // The write reaches the view before setString returns; no event loop turn is needed in
    // between.
    EXPECT_EQ(view->selection(), SettingsCategory::video);
    EXPECT_EQ(view->sidebar()->currentRow(), 1);
    EXPECT_EQ(qobject_cast<APISettingsPane*>(view->currentPane()), nullptr);

    // An unknown value written while another category shows: Subtitles, stored over it.
    Preferences::shared().setString(kKey, u"Video"_s);
    EXPECT_EQ(view->selection(), SettingsCategory::subtitles);
    EXPECT_EQ(stored(), u"subtitles"_s);
    // Written while Subtitles shows: nothing changes and it stays stored.
    Preferences::shared().setString(kKey, u"nonsense"_s);
    EXPECT_EQ(view->selection(), SettingsCategory::subtitles);
    EXPECT_EQ(stored(), u"nonsense"_s);
}

TEST_F(SettingsViewTest, StoredWrongCaseOpensSubtitlesAndStaysStored)
{
    // Stored before the view exists. The fallback is what a new view shows anyway, so nothing is
    // written over the bad value, unlike the fallback from another category.
    Preferences::shared().setString(kKey, u"Browser"_s);
    auto view = openView();
    EXPECT_EQ(view->selection(), SettingsCategory::subtitles);
    EXPECT_EQ(view->sidebar()->currentRow(), 0);
    EXPECT_EQ(stored(), u"Browser"_s);
}

TEST_F(SettingsViewTest, StoredCategoryOpensOnShowAndEachVisitMakesAFreshPane)
{
    Preferences::shared().setString(kKey, u"api"_s);
    auto view = openView();
    ASSERT_EQ(view->selection(), SettingsCategory::api);
    // A QPointer turns null when its widget is destroyed, which makes the end of the first pane
    // visible without touching freed memory.
    QPointer<QWidget> first = view->currentPane();
    auto* pane = qobject_cast<APISettingsPane*>(first.data());
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(reinterpret_cast<QWidget*>(pane->visibilityButton(APISettingsPane::Vendor::gemini)),
                      Qt::LeftButton);
    ASSERT_TRUE(pane->isKeyVisible(APISettingsPane::Vendor::gemini));

    click(*view, SettingsCategory::video);
    // Leaving the category destroys its pane by the time the click returns, so the raw `pane`
    // pointer must not be used from here on.
    EXPECT_TRUE(first.isNull());
    click(*view, SettingsCategory::api);
    auto* again = qobject_cast<APISettingsPane*>(view->currentPane());
    ASSERT_NE(again, nullptr);
    // Whether a key is shown in the clear belongs to the pane object, so a return visit starts
    // with it hidden.
    EXPECT_FALSE(again->isKeyVisible(APISettingsPane::Vendor::gemini));
}

TEST_F(SettingsViewTest, LanguageChangeRetitlesRowsAndKeepsTheSelectionAndTypedKey)
{
    auto view = openView();
    click(*view, SettingsCategory::api);
    auto* pane = qobject_cast<APISettingsPane*>(view->currentPane());
    ASSERT_NE(pane, nullptr);
    QLineEdit* field = pane->keyField(APISettingsPane::Vendor::gemini);
    field->setFocus();
    // The text is only half typed when the language changes. A pane rebuilt for the new language
    // would lose it.
    QTest::keyClicks(field, u"AIza-half-typed"_s);

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(view->rowTitle(SettingsCategory::api)->text(), u"API・認証"_s);
    EXPECT_EQ(view->rowSummary(SettingsCategory::video)->text(), u"明るさ、コントラスト、彩度のデフォルト"_s);
    EXPECT_EQ(view->rowSummary(SettingsCategory::transcription)->text(), u"エンジン、言語、API・Whisper"_s);
    EXPECT_EQ(view->selection(), SettingsCategory::api);
    // The same pane object is still in place: its texts change where they stand.
    EXPECT_EQ(view->currentPane(), pane);
    EXPECT_EQ(pane->apiKeyText(APISettingsPane::Vendor::gemini), u"AIza-half-typed"_s);
    // A second change starts from Japanese, so retitling must also work from a language other than
    // the first one.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(view->rowTitle(SettingsCategory::transcription)->text(), u"자막 생성"_s);
}

TEST_F(SettingsViewTest, WindowIsFixedAt820By580)
{
    SettingsWindow window(nullptr, nullptr, nullptr);
    window.show();
    EXPECT_EQ(window.size(), QSize(820, 580));
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    QListWidget* sidebar = window.view()->sidebar();
    EXPECT_EQ(sidebar->width(), 200);
    // At least 180 wide, with no maximum: the divider moves it either way within that.
    EXPECT_EQ(sidebar->minimumWidth(), 180);
    EXPECT_EQ(sidebar->maximumWidth(), QWIDGETSIZE_MAX);
    // QSplitter makes itself the parent of the widgets it manages, so the sidebar's parent is the
    // splitter.
    auto* split = qobject_cast<QSplitter*>(sidebar->parentWidget());
    ASSERT_NE(split, nullptr);
    const struct {
        int asked;
        // 320 and 200 are taken as asked, while 120 is raised to the minimum of 180. The window
        // must keep its size in all three cases.
        int width;
    } cases[] = {{320, 320}, {120, 180}, {200, 200}};
    for (const auto& c : cases) {
        split->setSizes({c.asked, 820 - c.asked});
        EXPECT_EQ(sidebar->width(), c.width) << c.asked;
        EXPECT_EQ(window.size(), QSize(820, 580));
    }
}

}  // namespace
