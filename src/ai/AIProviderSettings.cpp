/*
 * Reads and writes the AI settings through two shared stores, Preferences for model lists and
 * choices and SecretStore for API keys. A selected model id is worked out anew on each call: the
 * stored list, or the built-in one in its place, is loaded and the stored id is looked up in it.
 * API keys are stored as given and filtered only when read for use.
 */
#include "ai/AIProviderSettings.h"

#include "platform/Preferences.h"
#include "platform/SecretStore.h"

namespace AIProviderSettings {

const QList<AIModelOption>& geminiFallbackModels()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. The
    // first entry has the id of geminiDefaultModelID; the two lists below start with their
    // vendor's default as well.
    static const QList<AIModelOption> models{
        {QStringLiteral("gemini-2.5-flash"), QStringLiteral("Gemini 2.5 Flash")},
        {QStringLiteral("gemini-2.5-pro"), QStringLiteral("Gemini 2.5 Pro")},
        {QStringLiteral("gemini-2.0-flash"), QStringLiteral("Gemini 2.0 Flash")},
    };
    return models;
}

const QList<AIModelOption>& openAIFallbackModels()
{
    static const QList<AIModelOption> models{
        {QStringLiteral("gpt-4o-mini"), QStringLiteral("GPT-4o mini")},
        {QStringLiteral("gpt-4o"), QStringLiteral("GPT-4o")},
    };
    return models;
}

const QList<AIModelOption>& anthropicFallbackModels()
{
    static const QList<AIModelOption> models{
        {QStringLiteral("claude-sonnet-4-20250514"), QStringLiteral("Claude Sonnet 4")},
        {QStringLiteral("claude-opus-4-20250514"), QStringLiteral("Claude Opus 4")},
    };
    return models;
}

QList<AIModelOption> loadModelList(const QString& key, const QList<AIModelOption>& fallback)
{
    const std::optional<QByteArray> data = Preferences::shared().dataValue(key);
    if (!data)
        return fallback;
    const auto options = AIModelOption::listFromJson(*data);
    if (!options || options->isEmpty())
        return fallback;
    return *options;
}

void saveModelList(const QList<AIModelOption>& options, const QString& key)
{
    // Returning here keeps the list saved earlier instead of replacing it with nothing.
    if (options.isEmpty())
        return;
    Preferences::shared().setData(key, AIModelOption::listToJson(options));
}

QString resolveModelID(const std::optional<QString>& storedID, const QList<AIModelOption>& options,
                       const std::optional<QString>& defaultID)
{
    // With the options gpt-4o-mini and gpt-4o, a stored "gpt-4o" is kept, while a stored id that
    // is not among them falls through to the default.
    if (storedID) {
        for (const AIModelOption& option : options)
            if (option.id == *storedID)
                return *storedID;
    }
    // The default is not looked up in the options, so the result can be an id that the list does
    // not hold.
    if (defaultID && !defaultID->isEmpty())
        return *defaultID;
    if (!options.isEmpty())
        return options.first().id;
    return {};
}

void normalizeSelectedModelID(const QString& key, const QList<AIModelOption>& options,
                              const std::optional<QString>& defaultID)
{
    Preferences& prefs = Preferences::shared();
    // The old value is read before the write. A stored id missing from the options is overwritten,
    // so it does not come back when a later list contains it again.
    prefs.setString(key, resolveModelID(prefs.stringValue(key), options, defaultID));
}

namespace {

QString selected(const QString& selectedKey, const QString& listKey, const QList<AIModelOption>& fallback,
                 const QString& defaultID)
{
    // Unlike normalizeSelectedModelID, this leaves the stored id alone, so an id missing from the
    // current list counts again once a later list has it.
    return resolveModelID(Preferences::shared().stringValue(selectedKey), loadModelList(listKey, fallback), defaultID);
}

}  // namespace

QString selectedGeminiModelID()
{
    return selected(geminiSelectedModelKey, geminiModelListKey, geminiFallbackModels(), geminiDefaultModelID);
}

QString selectedOpenAIModelID()
{
    return selected(openAISelectedModelKey, openAIModelListKey, openAIFallbackModels(), openAIDefaultModelID);
}

QString selectedAnthropicModelID()
{
    return selected(anthropicSelectedModelKey, anthropicModelListKey, anthropicFallbackModels(),
                    anthropicDefaultModelID);
}

QString displayName(const QString& modelID, const QList<AIModelOption>& options)
{
    for (const AIModelOption& option : options)
        if (option.id == modelID)
            return option.displayName;
    return modelID;
}

QString storedAPIKey(const QString& name) { return SecretStore::shared().value(name); }

void setStoredAPIKey(const QString& name, const QString& text) { SecretStore::shared().setValue(name, text); }

QString usableAPIKey(const QString& text)
{
    // Trimming has to come first, as a line break at the end is itself a control character and
    // would otherwise void the key: "abc\n" gives "abc", but "ab\ncd" gives "".
    const QString trimmed = text.trimmed();
    for (QChar c : trimmed) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            return {};
    }
    return trimmed;
}

QString apiKey(const QString& name) { return usableAPIKey(storedAPIKey(name)); }

}  // namespace AIProviderSettings
