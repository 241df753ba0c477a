#pragma once

#include "ai/AIModelOption.h"

#include <QList>
#include <QString>

#include <optional>

// The per-vendor AI settings: API keys (in the SecretStore), chosen model ids and cached model
// lists (in Preferences), and the built-in lists and defaults used when nothing was fetched or
// chosen. Static, synchronous, main thread only; nothing is cached here, every read goes to the
// stores, so a change applies to the next request.
namespace AIProviderSettings {

// Preference and secret names.
inline const QString geminiAPIKeyName = QStringLiteral("gemini_api_key");
inline const QString openAIAPIKeyName = QStringLiteral("openai_api_key");
inline const QString anthropicAPIKeyName = QStringLiteral("anthropic_api_key");
inline const QString geminiSelectedModelKey = QStringLiteral("gemini_selected_model_id");
inline const QString openAISelectedModelKey = QStringLiteral("openai_text_model_id");
inline const QString anthropicSelectedModelKey = QStringLiteral("anthropic_model_id");
inline const QString geminiModelListKey = QStringLiteral("gemini_available_models");
inline const QString openAIModelListKey = QStringLiteral("openai_available_models");
inline const QString anthropicModelListKey = QStringLiteral("anthropic_available_models");
inline const QString geminiDefaultModelID = QStringLiteral("gemini-2.5-flash");
inline const QString openAIDefaultModelID = QStringLiteral("gpt-4o-mini");
inline const QString anthropicDefaultModelID = QStringLiteral("claude-sonnet-4-20250514");

const QList<AIModelOption>& geminiFallbackModels();
const QList<AIModelOption>& openAIFallbackModels();
const QList<AIModelOption>& anthropicFallbackModels();

// The list stored under `key` when it is data holding a non-empty JSON array of options, else
// `fallback`. Never writes, never repairs.
QList<AIModelOption> loadModelList(const QString& key, const QList<AIModelOption>& fallback);
// Stores the list as compact JSON data; an empty list stores nothing.
void saveModelList(const QList<AIModelOption>& options, const QString& key);
// The stored id when an option has exactly that id; else a non-empty default; else the first
// option's id; else "".
QString resolveModelID(const std::optional<QString>& storedID, const QList<AIModelOption>& options,
                       const std::optional<QString>& defaultID);
// Resolves the string under `key` and always writes the result back, also when unchanged.
void normalizeSelectedModelID(const QString& key, const QList<AIModelOption>& options,
                              const std::optional<QString>& defaultID);

QString selectedGeminiModelID();
QString selectedOpenAIModelID();
QString selectedAnthropicModelID();

// The display name of the first option with exactly this id, else the id itself.
QString displayName(const QString& modelID, const QList<AIModelOption>& options);

// An API key as the user typed it (the settings pane shows and stores it untrimmed).
QString storedAPIKey(const QString& name);
// Stores the text untrimmed; the empty text removes the key.
void setStoredAPIKey(const QString& name, const QString& text);
// The key that requests send: the stored text without surrounding white space (a pasted key
// often ends in a line break). A key that still holds a control character cannot be sent in a
// header and reads as "" (not configured).
QString apiKey(const QString& name);
QString usableAPIKey(const QString& text);
inline QString geminiAPIKey() { return apiKey(geminiAPIKeyName); }
inline QString openAIAPIKey() { return apiKey(openAIAPIKeyName); }
inline QString anthropicAPIKey() { return apiKey(anthropicAPIKeyName); }

}  // namespace AIProviderSettings
