/*
 * Builds the prompt texts and the reply schema for translating one chunk. The Gemini prompt and
 * both user prompts end with inputJSON(), which numbers the cues from 0; the model has to send
 * these numbers back, since they tie a translation to its source cue. The Anthropic and Gemini
 * texts spell out the reply shape, while the OpenAI texts leave it to responseSchema().
 * extraRules() brings the user's settings into the system texts and the Gemini prompt.
 */
#include "ai/SubtitleTranslationPrompts.h"

#include "core/TranscriptionError.h"
#include "jobcontracts/TranslationSettings.h"
#include "platform/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace SubtitleTranslationPrompts {

namespace {

// The reply shape shown to Anthropic and Gemini.
const QString kReplyShape =
    u"{\n  \"items\": [\n    {\n      \"index\": 0,\n      \"translated_text\": \"...\"\n    }\n  ]\n}\n"_s;

// A JSON string literal of `text`, escaped as the JSON writer does.
QString jsonString(const QString& text)
{
    // The text is wrapped in a one-element array because a JSON document holds an array or an
    // object here, and the brackets are then cut off: Hi becomes ["Hi"] and then "Hi". The compact
    // form matters, as the indented one would leave line feeds and spaces inside the brackets.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

QString promptName(SubtitleTranslationLanguage language) { return displayName(language); }

QString customInstructions()
{
    const Preferences& prefs = Preferences::shared();
    const QString text = prefs.stringOr(customPromptKey, QString()).trimmed();
    // The switch counts as off when it was never stored, so a saved prompt alone has no effect.
    if (!prefs.boolOr(customPromptEnabledKey, false) || text.isEmpty())
        return {};
    return u"\nAdditional user instructions:\n"_s + text;
}

QString extraRules()
{
    QStringList lines;
    if (TranslationSettings::preserveLineBreaks())
        lines.append(u"- Preserve line breaks when they meaningfully separate subtitle lines."_s);
    const QString custom = customInstructions();
    if (!custom.isEmpty())
        lines.append(custom.trimmed());
    return lines.join(u'\n');
}

QList<SubtitleTranslationRequestItem> requestItems(const QList<SubtitleCue>& cues)
{
    QList<SubtitleTranslationRequestItem> items;
    items.reserve(cues.size());
    // No cue is left out, not even one with blank text: a gap would shift the positions and break
    // the count check on the reply.
    for (qsizetype i = 0; i < cues.size(); ++i)
        items.append({i, cues[i].text});
    return items;
}

QString inputJSON(const QList<SubtitleCue>& cues)
{
    const QList<SubtitleTranslationRequestItem> items = requestItems(cues);
    // Without this case the join below would give a blank line between the brackets instead of
    // "[]".
    if (items.isEmpty())
        return u"[]"_s;
    QStringList objects;
    for (const SubtitleTranslationRequestItem& item : items) {
        // Unpaired surrogates have no UTF-8 form; the writer would put a replacement in.
        if (!item.text.isValidUtf16())
            throw TranscriptionError::parseError(u"번역 입력 JSON을 만들 수 없습니다"_s);
        // Laid out by hand because Qt's indented writer uses four spaces, not two. Only the text
        // needs escaping; the index is written as a bare number.
        objects.append(u"  {\n    \"index\": "_s + QString::number(item.index) + u",\n    \"text\": "_s
                       + jsonString(item.text) + u"\n  }"_s);
    }
    return u"[\n"_s + objects.join(u",\n"_s) + u"\n]"_s;
}

QString anthropicSystemPrompt(SubtitleTranslationLanguage targetLanguage)
{
    // The fixed part ends with a line feed, so the extra rules start on their own line.
    return u"You translate subtitle lines into "_s + promptName(targetLanguage)
           + u".\nReturn strict JSON only.\nKeep item count and indexes exactly the same.\n"
             u"Produce concise subtitle-ready text only.\n"_s
           + extraRules();
}

QString anthropicUserPrompt(const QList<SubtitleCue>& cues, SubtitleTranslationLanguage targetLanguage)
{
    return u"Translate the following subtitle items into "_s + promptName(targetLanguage)
           + u".\nReturn JSON only with this exact shape:\n"_s + kReplyShape + u"\nInput:\n"_s + inputJSON(cues);
}

QString geminiPrompt(const QList<SubtitleCue>& cues, SubtitleTranslationLanguage targetLanguage)
{
    // The extra rules carry on the list directly. When there are none, the line feed after the
    // last fixed rule and the two before "Input:" leave two blank lines.
    return u"Translate every subtitle item into "_s + promptName(targetLanguage)
           + u".\nReturn only strict JSON with this exact shape:\n"_s + kReplyShape
           + u"Rules:\n"
             u"- Preserve the number of items exactly.\n"
             u"- Preserve each item's index value.\n"
             u"- Translate only the subtitle text.\n"
             u"- Do not add explanations, notes, markdown, or extra keys.\n"
             u"- Keep subtitle phrasing concise and natural for on-screen reading.\n"_s
           + extraRules() + u"\n\nInput:\n"_s + inputJSON(cues);
}

QString openAISystemPrompt(SubtitleTranslationLanguage targetLanguage)
{
    return u"You translate subtitle lines into "_s + promptName(targetLanguage)
           + u".\nKeep the same item count and indexes.\nProduce subtitle-friendly text only.\n"_s + extraRules();
}

QString openAIUserPrompt(const QList<SubtitleCue>& cues, SubtitleTranslationLanguage targetLanguage)
{
    return u"Translate the following subtitle items into "_s + promptName(targetLanguage)
           + u".\nReturn JSON only.\n\nInput:\n"_s + inputJSON(cues);
}

QJsonObject responseSchema()
{
    // The property names must match the keys that SubtitleTranslationResponseEnvelope::decode()
    // reads, and kReplyShape shows the same ones; change them together.
    const QJsonObject item{
        {"type"_L1, u"OBJECT"_s},
        {"properties"_L1, QJsonObject{{"index"_L1, QJsonObject{{"type"_L1, u"INTEGER"_s}}},
                                      {"translated_text"_L1, QJsonObject{{"type"_L1, u"STRING"_s}}}}},
        {"required"_L1, QJsonArray{u"index"_s, u"translated_text"_s}}};
    // The list sits inside an object under "items" because decode() rejects a reply whose root is
    // an array.
    return QJsonObject{{"type"_L1, u"OBJECT"_s},
                       {"properties"_L1, QJsonObject{{"items"_L1, QJsonObject{{"type"_L1, u"ARRAY"_s}, {"items"_L1, item}}}}},
                       {"required"_L1, QJsonArray{u"items"_s}}};
}

}  // namespace SubtitleTranslationPrompts
