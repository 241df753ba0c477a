/*
 * Edits two stored preferences, a switch and a free text, through a checkbox and a plain text
 * editor. The constructor reads both into members, fills the widgets from them and only then
 * connects the change signals, so loading does not count as an edit. After that each change runs
 * through setEnabledValue or setPrompt, which compare it with the member, update the member and
 * write the preference. The members therefore mirror what this pane last read or wrote; a
 * preference changed elsewhere does not reach an open pane.
 */
#include "ui/settings/PromptSettingsPane.h"

#include "ai/SubtitleTranslationPrompts.h"
#include "core/LocalizationManager.h"
#include "platform/Preferences.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsSectionCard.h"
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

PromptSettingsPane::PromptSettingsPane(QWidget* parent) : QWidget(parent)
{
    using namespace SubtitleTranslationPrompts;
    // Absent keys read as switched off with an empty text.
    m_enabled = Preferences::shared().boolOr(customPromptEnabledKey, false);
    m_prompt = Preferences::shared().stringOr(customPromptKey, QString());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(QString(), QString(), this);
    layout->addWidget(m_pane);

    m_card = new SettingsSectionCard(QString(), QString());
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    m_toggle = new QCheckBox(content);
    m_toggle->setChecked(m_enabled);
    stack->addWidget(m_toggle);

    m_editor = new QPlainTextEdit(content);
    QFont font = QApplication::font();
    font.setPointSize(kEditorPointSize);
    m_editor->setFont(font);
    m_editor->setMinimumHeight(kEditorMinimumHeight);
    // Tab moves on to the next control instead of inserting a tab character, so the editor can be
    // left by keyboard.
    m_editor->setTabChangesFocus(true);
    QColor outline = SettingsStyle::secondaryText(this);
    outline.setAlphaF(0.2);
    // HexArgb is needed because the default colour name drops the alpha. An opacity of 0.2 is 51
    // of 255, so the name starts with #33.
    m_editor->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: 8px; padding: 4px; }"_s.arg(
        outline.name(QColor::HexArgb)));
    m_editor->setPlainText(m_prompt);
    stack->addWidget(m_editor);

    m_example = SettingsStyle::label(SettingsStyle::caption(), true, content);
    m_example->setWordWrap(true);
    stack->addWidget(m_example);

    m_card->addRow(content);
    m_pane->addSection(m_card);

    // toggled also fires when code calls setChecked, so such a change is stored like a click.
    connect(m_toggle, &QCheckBox::toggled, this, &PromptSettingsPane::setEnabledValue);
    // textChanged also reports a text set to the one it already holds; only a text that differs
    // from the one last stored is written.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { setPrompt(m_editor->toPlainText()); });
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &PromptSettingsPane::retranslate);
    retranslate();
}

void PromptSettingsPane::setEnabledValue(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Preferences::shared().setBool(SubtitleTranslationPrompts::customPromptEnabledKey, enabled);
}

void PromptSettingsPane::setPrompt(const QString& text)
{
    // Runs on each edit and compares the whole text. An emptied editor is a change like any other
    // and passes an empty string on to the preferences.
    if (text == m_prompt)
        return;
    m_prompt = text;
    Preferences::shared().setString(SubtitleTranslationPrompts::customPromptKey, text);
}

// Touches only labels, titles and descriptions. The editor's text is the user's own and stays as
// it is, so a change of language stores nothing.
void PromptSettingsPane::retranslate()
{
    m_pane->setTitle(tr3(u"Prompt"_s, u"프롬프트"_s, u"プロンプト"_s));
    m_pane->setDescription(tr3(u"Add custom instructions on top of the default translation vendor prompts."_s,
                               u"번역 벤더별 기본 프롬프트 위에 사용자 지시를 추가할 수 있습니다."_s,
                               u"翻訳ベンダーごとのデフォルトプロンプトの上にユーザー指示を追加できます。"_s));
    m_card->setTitle(tr3(u"Translation User Prompt"_s, u"자막 번역 사용자 프롬프트"_s, u"字幕翻訳ユーザープロンプト"_s));
    m_card->setDescription(tr3(u"Default system rules are maintained, and instructions below are appended at the end."_s,
                               u"기본 시스템 규칙은 유지되고, 아래 지시는 마지막에 추가됩니다."_s,
                               u"デフォルトのシステムルールは維持され、以下の指示は最後に追加されます。"_s));
    m_toggle->setText(tr3(u"Enable Custom Instructions"_s, u"사용자 지시 활성화"_s, u"カスタム指示を有効化"_s));
    m_example->setText(tr3(u"Example: Keep proper nouns in original, use formal style, keep lines short"_s,
                           u"예: 고유명사는 원문 유지, 경어체 사용, 한 줄 길이를 짧게 유지"_s,
                           u"例: 固有名詞は原文を維持、敬語を使用、1行の長さを短く保つ"_s));
}
