// The Prompt pane over the real preferences store and the real prompt builders.
#include "ui/settings/PromptSettingsPane.h"

#include "ai/SubtitleTranslationPrompts.h"
#include "core/LocalizationManager.h"
#include "platform/Preferences.h"
#include "support/TempPreferences.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using SubtitleTranslationPrompts::customPromptEnabledKey;
using SubtitleTranslationPrompts::customPromptKey;

// Checks that the Prompt pane, the preferences store and the prompt builder agree. Edits and the
// switch write straight to the store, and the builder reads from there, so the tests act on the
// widgets and then look at both. The text is stored exactly as typed whether the switch is on or
// off; trimming and the on/off decision happen when the prompt is built. Panes belong to the
// single test, which lets it close one and open another on the same store.
class PromptSettingsPaneTest : public TempPreferencesTest {
protected:
    // Hands ownership to the test. Pending events are processed so that the layout is done before
    // a test reads sizes.
    std::unique_ptr<PromptSettingsPane> open()
    {
        auto pane = std::make_unique<PromptSettingsPane>();
        pane->resize(700, 500);
        pane->show();
        QCoreApplication::processEvents();
        return pane;
    }
    // Writes of one key, counted from now on.
    int writesOf(const QString& key, const std::function<void()>& action)
    {
        int writes = 0;
        // Counts change signals for the one key while the action runs; the comparison adds 1 or 0,
        // so other keys do not count.
        const auto connection = QObject::connect(&Preferences::shared(), &Preferences::changed,
                                                 [&](const QString& changed) { writes += changed == key; });
        action();
        // Needed before returning: the lambda refers to the local counter, and with no context
        // object nothing else would end the connection.
        QObject::disconnect(connection);
        return writes;
    }
};

// Reading the defaults must not store them, so both keys are still missing after the pane has been
// shown and destroyed.
TEST_F(PromptSettingsPaneTest, FirstLaunchShowsOffAndEmptyAndWritesNothing)
{
    auto pane = open();
    EXPECT_FALSE(pane->toggle()->isChecked());
    EXPECT_EQ(pane->toggle()->text(), u"Enable Custom Instructions"_s);
    EXPECT_TRUE(pane->editor()->toPlainText().isEmpty());
    EXPECT_TRUE(pane->editor()->isEnabled());
    EXPECT_FALSE(pane->editor()->isReadOnly());
    EXPECT_TRUE(pane->exampleLabel()->isVisible());
    EXPECT_EQ(pane->exampleLabel()->text(),
              u"Example: Keep proper nouns in original, use formal style, keep lines short"_s);
    EXPECT_EQ(pane->editor()->font().pointSize(), PromptSettingsPane::kEditorPointSize);
    EXPECT_GE(pane->editor()->height(), PromptSettingsPane::kEditorMinimumHeight);
    // Showing, laying out and leaving write nothing.
    pane.reset();
    EXPECT_FALSE(Preferences::shared().contains(customPromptKey));
    EXPECT_FALSE(Preferences::shared().contains(customPromptEnabledKey));
    EXPECT_EQ(SubtitleTranslationPrompts::customInstructions(), QString());
}

TEST_F(PromptSettingsPaneTest, EveryEditIsStoredAsTypedAndReachesThePromptOnceSwitchedOn)
{
    auto pane = open();
    pane->editor()->setFocus();
    // "Be brief" has eight characters including the space, and each keystroke is stored at once: 8
    // writes.
    const int writes = writesOf(customPromptKey, [&] { QTest::keyClicks(pane->editor(), u"Be brief"_s); });
    EXPECT_EQ(writes, 8);
    EXPECT_EQ(Preferences::shared().stringValue(customPromptKey), u"Be brief"_s);
    // Kept while off, and not sent.
    EXPECT_EQ(SubtitleTranslationPrompts::customInstructions(), QString());

    EXPECT_EQ(writesOf(customPromptEnabledKey, [&] { pane->toggle()->click(); }), 1);
    EXPECT_EQ(Preferences::shared().boolValue(customPromptEnabledKey), true);
    // The header belongs to the returned text, with a line break before it; while the switch is
    // off the result is empty, header included.
    EXPECT_EQ(SubtitleTranslationPrompts::customInstructions(), u"\nAdditional user instructions:\nBe brief"_s);
    EXPECT_TRUE(SubtitleTranslationPrompts::extraRules().endsWith(u"Additional user instructions:\nBe brief"_s));

    // A new pane starts from what was stored.
    pane = open();
    EXPECT_TRUE(pane->toggle()->isChecked());
    EXPECT_EQ(pane->editor()->toPlainText(), u"Be brief"_s);
    // Switching off changes the flag and leaves the text in place for the next time.
    pane->toggle()->click();
    EXPECT_EQ(Preferences::shared().boolValue(customPromptEnabledKey), false);
    EXPECT_EQ(Preferences::shared().stringValue(customPromptKey), u"Be brief"_s);
}

// The store keeps outer blanks and line breaks. The prompt drops them but keeps the blank line
// between "Keep names" and "Short lines".
TEST_F(PromptSettingsPaneTest, StoredUntrimmedAndSentTrimmedWithInnerLineBreaks)
{
    // Set before opening, so each edit below shows up in the prompt at once.
    Preferences::shared().setBool(customPromptEnabledKey, true);
    auto pane = open();
    struct Case {
        QString typed;
        QString sent;  // after "Additional user instructions:\n"; empty: nothing is sent
    };
    // The second case is blank throughout: it is stored as it is, yet nothing is sent, not even
    // the header.
    const Case cases[] = {
        {u"\n\n  Keep names\n\nShort lines  \n\n"_s, u"Keep names\n\nShort lines"_s},
        {u" \n\t\n  "_s, QString()},
        {u"한국어 존댓말"_s, u"한국어 존댓말"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Clears the previous case's text, since the insertion below would otherwise add to it.
        pane->editor()->selectAll();
        QTest::keyClick(pane->editor(), Qt::Key_Delete);
        pane->editor()->insertPlainText(c.typed);
        EXPECT_EQ(Preferences::shared().stringValue(customPromptKey), c.typed);
        EXPECT_EQ(SubtitleTranslationPrompts::customInstructions(),
                  c.sent.isEmpty() ? QString() : u"\nAdditional user instructions:\n"_s + c.sent);
    }
}

// A language change may replace the pane's own texts but not the editor's content or its stored
// copy.
TEST_F(PromptSettingsPaneTest, LanguageChangeRedrawsTextsButNotTheUsersText)
{
    auto pane = open();
    pane->editor()->setPlainText(u"Keep it short"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(pane->toggle()->text(), u"사용자 지시 활성화"_s);
    EXPECT_EQ(pane->exampleLabel()->text(), u"예: 고유명사는 원문 유지, 경어체 사용, 한 줄 길이를 짧게 유지"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(pane->toggle()->text(), u"カスタム指示を有効化"_s);
    EXPECT_EQ(pane->editor()->toPlainText(), u"Keep it short"_s);
    EXPECT_EQ(Preferences::shared().stringValue(customPromptKey), u"Keep it short"_s);
    // The manager is shared and this fixture sets no language of its own, so English is put back
    // for tests that compare English texts.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

}  // namespace
