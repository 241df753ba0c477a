/*
 * Checks how the app's language is chosen, stored and announced. The first tests cover raw codes,
 * the default drawn from a list of preferred languages, and labels, with no state between them.
 * The others drive LocalizationManager, which is one shared object: a test that prepares a stored
 * value writes it first and then calls resetShared(), so that the next shared() reads it.
 */
#include "core/AppLanguage.h"
#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

#include <QSignalSpy>

namespace {

TEST(AppLanguageTest, RawValuesAreExact)
{
    EXPECT_EQ(AppLanguages::fromRawValue("en"), AppLanguage::english);
    EXPECT_EQ(AppLanguages::fromRawValue("ko"), AppLanguage::korean);
    EXPECT_EQ(AppLanguages::fromRawValue("ja"), AppLanguage::japanese);
    // A raw value must match whole and in lower case, with no trimming and no aliases, so "KO" and
    // " en" give no language.
    for (const char* raw : {"KO", "kr", "english", " en", ""})
        EXPECT_FALSE(AppLanguages::fromRawValue(raw).has_value()) << raw;
}

TEST(AppLanguageTest, SystemDefaultFromPreferredLanguages)
{
    struct Case { QStringList preferred; AppLanguage expected; };
    // The first preferred language decides alone: {"fr-FR", "ko-KR"} gives English although Korean
    // comes second. Region and encoding are ignored, so "ko_KR.UTF-8" is Korean. An empty list
    // gives English.
    const Case cases[] = {
        {{"ja-JP", "en-US"}, AppLanguage::japanese},
        {{"zh-Hans-CN"}, AppLanguage::english},
        {{"ko"}, AppLanguage::korean},
        {{"ko_KR.UTF-8"}, AppLanguage::korean},
        {{}, AppLanguage::english},
        {{"fr-FR", "ko-KR"}, AppLanguage::english},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLanguages::systemDefault(c.preferred), c.expected) << c.preferred.join(',').toStdString();
}

TEST(AppLanguageTest, LabelsAreFlagSpaceName)
{
    EXPECT_EQ(AppLanguages::label(AppLanguage::english), QStringLiteral("\U0001F1FA\U0001F1F8 English"));
    EXPECT_EQ(AppLanguages::label(AppLanguage::korean), QStringLiteral("\U0001F1F0\U0001F1F7 한국어"));
    EXPECT_EQ(AppLanguages::label(AppLanguage::japanese), QStringLiteral("\U0001F1EF\U0001F1F5 日本語"));
}

class LocalizationManagerTest : public TempPreferencesTest {};

TEST_F(LocalizationManagerTest, AValidStoredValueWins)
{
    prefs().setString("app_language", "ja");
    LocalizationManager::resetShared();
    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguage::japanese);
}

TEST_F(LocalizationManagerTest, AnUnrecognisedStoredValueIsLeftAlone)
{
    prefs().setString("app_language", "KO");
    LocalizationManager::resetShared();
    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguages::systemDefault());
    EXPECT_EQ(reloaded().stringValue("app_language"), QStringLiteral("KO"));
}

TEST_F(LocalizationManagerTest, FirstStartWritesNothing)
{
    (void)LocalizationManager::shared().currentLanguage();
    EXPECT_FALSE(reloaded().contains("app_language"));
}

TEST_F(LocalizationManagerTest, SettingPersistsAndNotifiesOnlyOnChange)
{
    auto& manager = LocalizationManager::shared();
    // A known start makes the switch to Korean a real change whatever the default is. The spy is
    // made afterwards, so this call is not counted.
    manager.setCurrentLanguage(AppLanguage::english);
    QSignalSpy spy(&manager, &LocalizationManager::currentLanguageChanged);
    manager.setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(reloaded().stringValue("app_language"), QStringLiteral("ko"));
    // With the key removed behind the manager's back, it can be there again only if the next call
    // writes it.
    prefs().remove("app_language");
    manager.setCurrentLanguage(AppLanguage::korean);  // same value: stored again, no signal
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(reloaded().stringValue("app_language"), QStringLiteral("ko"));
    // The second text is the Korean one and the third the Japanese one, picked at the time of the
    // call.
    EXPECT_EQ(tr3("a", "b", "c"), QStringLiteral("b"));
    manager.setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(tr3("a", "b", "c"), QStringLiteral("c"));
}

}  // namespace
