#pragma once

#include "ai/SubtitleTranslationRequestItem.h"
#include "core/SubtitleCue.h"
#include "jobcontracts/SubtitleTranslationLanguage.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The texts sent to the translation models, rebuilt from the settings for every chunk (main
// thread; every builder reads Preferences when it runs).
//
// Gemini gets one prompt; OpenAI and Anthropic get a system text (target language, fixed rules
// and the rules block) and a user text that ends with the input JSON.
namespace SubtitleTranslationPrompts {

inline const QString customPromptKey = QStringLiteral("subtitle_translation_custom_prompt");
inline const QString customPromptEnabledKey = QStringLiteral("subtitle_translation_custom_prompt_enabled");

// The language's name for itself: "한국어", "English", "日本語", "中文".
QString promptName(SubtitleTranslationLanguage language);

// "\nAdditional user instructions:\n" + the trimmed custom prompt when it is enabled and not
// blank, else "".
QString customInstructions();
// The rules block: the line-break rule when line breaks are kept, then the custom
// instructions without their leading line feed, joined by "\n"; possibly empty, never ending in
// a line feed.
QString extraRules();

// One item per cue: its position from 0 and its text unchanged.
QList<SubtitleTranslationRequestItem> requestItems(const QList<SubtitleCue>& cues);
// The items as a JSON array, two-space indented, one member per line, keys sorted ("index",
// "text"); "[]" for no cues. A text that cannot be written as UTF-8 (a lone surrogate) throws
// TranscriptionError::parseError("번역 입력 JSON을 만들 수 없습니다").
QString inputJSON(const QList<SubtitleCue>& cues);

QString anthropicSystemPrompt(SubtitleTranslationLanguage targetLanguage);
QString anthropicUserPrompt(const QList<SubtitleCue>& cues, SubtitleTranslationLanguage targetLanguage);
QString geminiPrompt(const QList<SubtitleCue>& cues, SubtitleTranslationLanguage targetLanguage);
QString openAISystemPrompt(SubtitleTranslationLanguage targetLanguage);
QString openAIUserPrompt(const QList<SubtitleCue>& cues, SubtitleTranslationLanguage targetLanguage);

// The reply schema in Gemini's form (upper-case type names): an object with the required array
// "items" of objects with the required "index" (INTEGER) and "translated_text" (STRING).
QJsonObject responseSchema();

}  // namespace SubtitleTranslationPrompts
