// The navigation button of the feature panes: it always selects API & Auth.
#include "ui/settings/SettingsNavigationButton.h"

#include "platform/Preferences.h"
#include "support/TempPreferences.h"
#include "ui/settings/SettingsView.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Clicks two navigation buttons with different titles and icons while a settings view is open, and
// checks that both end on the API category. No pointer links the buttons to the view: the click
// writes the stored category, and the view follows that value.
class SettingsNavigationButtonTest : public TempPreferencesTest {};

TEST_F(SettingsNavigationButtonTest, EveryButtonSelectsTheAPICategoryOfTheOpenWindow)
{
    SettingsView view(nullptr, nullptr, nullptr);
    view.show();
    Preferences::shared().setString(SettingsCategories::preferenceKey(), u"video"_s);
    ASSERT_EQ(view.selection(), SettingsCategory::video);
    SettingsNavigationButton first(u"Set API keys"_s, u"key"_s);
    SettingsNavigationButton second(u"Something else"_s, u"gearshape"_s);
    QTest::mouseClick(&first, Qt::LeftButton);
    EXPECT_EQ(Preferences::shared().stringOr(SettingsCategories::preferenceKey(), {}), u"api"_s);
    EXPECT_EQ(view.selection(), SettingsCategory::api);
    // The view already shows API, so this click checks that choosing it again changes nothing.
    QTest::mouseClick(&second, Qt::LeftButton);
    EXPECT_EQ(view.selection(), SettingsCategory::api);
}

}  // namespace
