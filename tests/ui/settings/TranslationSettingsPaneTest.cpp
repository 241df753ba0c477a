// The Translation pane over the real preferences store, secret store and settings readers.
#include "ui/settings/TranslationSettingsPane.h"

#include "ai/AIModelOption.h"
#include "ai/AIProviderSettings.h"
#include "core/LocalizationManager.h"
#include "jobcontracts/TranslationSettings.h"
#include "platform/Preferences.h"
#include "support/TempPreferences.h"
#include "ui/settings/ReadinessTile.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsNavigationButton.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SteppedSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Vendor = SubtitleTranslationVendor;

const QStringList kKeys{TranslationSettings::defaultVendorKey, TranslationSettings::defaultTargetLanguageKey,
                        TranslationSettings::maxConcurrentKey, TranslationSettings::chunkDurationKey,
                        TranslationSettings::preserveLineBreaksKey};

class TranslationSettingsPaneTest : public TempPreferencesTest {
protected:
    std::unique_ptr<TranslationSettingsPane> open()
    {
        auto pane = std::make_unique<TranslationSettingsPane>();
        pane->resize(820, 700);
        pane->show();
        QCoreApplication::processEvents();
        return pane;
    }
    QStringList storedKeys() const
    {
        QStringList stored;
        for (const QString& key : kKeys)
            if (Preferences::shared().contains(key))
                stored.append(key);
        return stored;
    }
};

TEST_F(TranslationSettingsPaneTest, FirstLaunchShowsTheDefaultsAndWritesNothing)
{
    auto pane = open();
    EXPECT_EQ(pane->vendorPicker()->currentText(), u"Gemini"_s);
    EXPECT_EQ(pane->languagePicker()->currentText(), u"English"_s);
    EXPECT_EQ(pane->concurrencyPicker()->currentText(), u"2"_s);
    EXPECT_EQ(pane->concurrencyPicker()->count(), 10);
    EXPECT_EQ(pane->chunkDurationSeconds(), 240);
    EXPECT_EQ(pane->chunkRow()->caption(), u"240s (4m 0s)"_s);
    EXPECT_TRUE(pane->lineBreakToggle()->isChecked());
    const QStringList vendors{u"Gemini"_s, u"OpenAI"_s, u"Anthropic Claude"_s};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pane->vendorPicker()->itemText(i), vendors[i]);

    const std::array<std::pair<QString, QString>, 3> cards{
        {{u"Gemini"_s, u"Gemini 2.5 Flash"_s}, {u"OpenAI"_s, u"GPT-4o mini"_s}, {u"Anthropic"_s, u"Claude Sonnet 4"_s}}};
    for (Vendor vendor : allCases<Vendor>()) {
        const ReadinessTile* card = pane->vendorCard(vendor);
        EXPECT_EQ(card->name(), cards[size_t(vendor)].first);
        EXPECT_EQ(card->detail(), cards[size_t(vendor)].second);
        EXPECT_EQ(card->status(), u"API Key Required"_s);
        EXPECT_EQ(card->statusColor(), SettingsControls::orange());
    }
    pane.reset();
    EXPECT_EQ(storedKeys(), QStringList());
}

TEST_F(TranslationSettingsPaneTest, StoredValuesOutsideTheirRangesShowTheFallbacks)
{
    struct Case {
        qint64 storedConcurrency;
        qint64 storedChunk;
        int shownConcurrencyIndex;  // -1: no choice selected
        double shownChunk;
        QString caption;
    };
    const Case cases[] = {
        {0, 45, 1, 240, u"240s (4m 0s)"_s},
        {-4, 700, 1, 240, u"240s (4m 0s)"_s},
        {11, 65, -1, 65, u"65s (1m 5s)"_s},
        {10, 60, 9, 60, u"60s (1m 0s)"_s},
        {1, 600, 0, 600, u"600s (10m 0s)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedConcurrency);
        Preferences::shared().setInteger(TranslationSettings::maxConcurrentKey, c.storedConcurrency);
        Preferences::shared().setInteger(TranslationSettings::chunkDurationKey, c.storedChunk);
        auto pane = open();
        EXPECT_EQ(pane->concurrencyPicker()->currentIndex(), c.shownConcurrencyIndex);
        EXPECT_EQ(pane->chunkDurationSeconds(), c.shownChunk);
        EXPECT_EQ(pane->chunkRow()->caption(), c.caption);
        pane.reset();
        // Shown, not repaired.
        EXPECT_EQ(Preferences::shared().integerValue(TranslationSettings::maxConcurrentKey), c.storedConcurrency);
        EXPECT_EQ(Preferences::shared().integerValue(TranslationSettings::chunkDurationKey), c.storedChunk);
    }
}

TEST_F(TranslationSettingsPaneTest, EachControlWritesItsKeyOnlyOnAChange)
{
    Preferences::shared().setInteger(TranslationSettings::maxConcurrentKey, 11);
    auto pane = open();
    QStringList writes;
    QObject::connect(&Preferences::shared(), &Preferences::changed, pane.get(),
                     [&](const QString& key) { writes.append(key); });

    pane->vendorPicker()->setCurrentIndex(0);  // already Gemini
    EXPECT_EQ(writes, QStringList());
    pane->vendorPicker()->setCurrentIndex(2);
    EXPECT_EQ(Preferences::shared().stringValue(TranslationSettings::defaultVendorKey), u"Anthropic Claude"_s);
    EXPECT_EQ(TranslationSettings::defaultVendor(), Vendor::anthropic);
    pane->languagePicker()->setCurrentIndex(2);
    EXPECT_EQ(Preferences::shared().stringValue(TranslationSettings::defaultTargetLanguageKey), u"ja"_s);
    pane->concurrencyPicker()->setCurrentIndex(3);
    EXPECT_EQ(Preferences::shared().integerValue(TranslationSettings::maxConcurrentKey), 4);
    pane->lineBreakToggle()->click();
    EXPECT_EQ(Preferences::shared().boolValue(TranslationSettings::preserveLineBreaksKey), false);
    EXPECT_EQ(writes, (QStringList{TranslationSettings::defaultVendorKey, TranslationSettings::defaultTargetLanguageKey,
                                   TranslationSettings::maxConcurrentKey, TranslationSettings::preserveLineBreaksKey}));

    // The next pane starts from them.
    pane = open();
    EXPECT_EQ(pane->vendorPicker()->currentText(), u"Anthropic Claude"_s);
    EXPECT_EQ(pane->languagePicker()->currentText(), u"日本語"_s);
    EXPECT_EQ(pane->concurrencyPicker()->currentText(), u"4"_s);
    EXPECT_FALSE(pane->lineBreakToggle()->isChecked());
}

TEST_F(TranslationSettingsPaneTest, TheSliderStoresOnlyMultiplesOfTenWithinTheRange)
{
    Preferences::shared().setInteger(TranslationSettings::chunkDurationKey, 65);
    auto pane = open();
    SteppedSlider* slider = pane->chunkSlider();
    QList<qint64> stored;
    QObject::connect(&Preferences::shared(), &Preferences::changed, pane.get(), [&](const QString& key) {
        if (key == TranslationSettings::chunkDurationKey)
            stored.append(*Preferences::shared().integerValue(key));
    });
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(pane->chunkRow()->caption(), u"600s (10m 0s)"_s);
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(pane->chunkRow()->caption(), u"60s (1m 0s)"_s);
    for (int tick = 0; tick <= slider->maximum(); tick += 7)
        slider->setValue(tick);
    ASSERT_GE(stored.size(), 4);
    EXPECT_EQ(stored[1], 600);
    EXPECT_EQ(stored[2], 60);
    for (qint64 value : stored) {
        EXPECT_EQ(value % 10, 0) << value;
        EXPECT_GE(value, 60);
        EXPECT_LE(value, 600);
    }
    EXPECT_EQ(pane->chunkDurationSeconds(), double(stored.last()));
}

TEST_F(TranslationSettingsPaneTest, VendorCardsShowKeysAndTheResolvedModels)
{
    using namespace AIProviderSettings;
    setStoredAPIKey(geminiAPIKeyName, u"   "_s);
    setStoredAPIKey(anthropicAPIKeyName, u"sk-ant"_s);
    // A selection that the list lacks falls back to the default: by name when listed, else its id.
    saveModelList({{u"gemini-2.5-flash"_s, u"Flash (cached)"_s}, {u"gemini-x"_s, u"X"_s}}, geminiModelListKey);
    Preferences::shared().setString(geminiSelectedModelKey, u"gone"_s);
    saveModelList({{u"claude-other"_s, u"Other"_s}}, anthropicModelListKey);
    Preferences::shared().setString(anthropicSelectedModelKey, u"gone"_s);
    saveModelList({{u"gpt-4.1"_s, u"gpt-4.1"_s}, {u"gpt-4o-mini"_s, u"gpt-4o-mini"_s}}, openAIModelListKey);
    Preferences::shared().setString(openAISelectedModelKey, u"gpt-4.1"_s);

    auto pane = open();
    const ReadinessTile* gemini = pane->vendorCard(Vendor::gemini);
    EXPECT_EQ(gemini->status(), u"Ready"_s);
    EXPECT_EQ(gemini->statusColor(), SettingsControls::green());
    EXPECT_EQ(gemini->detail(), u"Flash (cached)"_s);
    EXPECT_EQ(pane->vendorCard(Vendor::openAI)->status(), u"API Key Required"_s);
    EXPECT_EQ(pane->vendorCard(Vendor::openAI)->detail(), u"gpt-4.1"_s);
    EXPECT_EQ(pane->vendorCard(Vendor::anthropic)->status(), u"Ready"_s);
    EXPECT_EQ(pane->vendorCard(Vendor::anthropic)->detail(), u"claude-sonnet-4-20250514"_s);

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(gemini->status(), u"준비됨"_s);
    EXPECT_EQ(pane->vendorCard(Vendor::openAI)->status(), u"API 키 필요"_s);
    EXPECT_EQ(pane->concurrencyPicker()->currentText(), u"2개"_s);
    EXPECT_EQ(pane->chunkRow()->caption(), u"240초 (4분 0초)"_s);
    EXPECT_EQ(pane->languagePicker()->itemText(0), u"한국어"_s);
    EXPECT_EQ(pane->navigationButton()->text(), u"API 및 인증 메뉴 열기"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(pane->concurrencyPicker()->currentText(), u"2件"_s);
    EXPECT_EQ(pane->languagePicker()->itemText(1), u"English"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

TEST_F(TranslationSettingsPaneTest, TheNavigationButtonOpensAPIAndAuthInTheWindow)
{
    SettingsView view(nullptr, nullptr, nullptr);
    view.show();
    Preferences::shared().setString(SettingsCategories::preferenceKey(), u"translation"_s);
    auto* pane = qobject_cast<TranslationSettingsPane*>(view.currentPane());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->navigationButton()->systemImage(), u"key.fill"_s);
    QTest::mouseClick(pane->navigationButton(), Qt::LeftButton);
    EXPECT_EQ(Preferences::shared().stringValue(SettingsCategories::preferenceKey()), u"api"_s);
    EXPECT_EQ(view.selection(), SettingsCategory::api);
    EXPECT_EQ(qobject_cast<TranslationSettingsPane*>(view.currentPane()), nullptr);
}

}  // namespace
