/*
 * Builds the two halves of a transcription request: the instruction text and the JSON schema of
 * the reply. The prompt is joined from fixed pieces around the language name and an optional
 * sentence on the chunk's length. Prompt and schema describe the same reply, a "subtitles" array
 * of items with s, e, t and p, which TranscriptionResponseItem reads, so all three must change
 * together.
 */
#include "jobcontracts/TranscriptionPrompt.h"

#include <QJsonArray>

namespace {

// Ends in a space, because the language name follows directly.
const char kOpening[] =
    "You are a precise speech-to-text model for human speech.\n"
    "\n"
    "The spoken language in this audio is ";

// Begins with the full stop that closes the sentence of kOpening, and ends with a blank line to
// set off the next section.
const char kRules[] =
    ".\n"
    "Transcribe all intelligible speech as spoken.\n"
    "Do not translate, summarize, paraphrase, or describe non-speech sounds.\n"
    "Do not guess unclear speech or fabricate text.\n"
    "\n";

const char kOutputContract[] =
    "Return only valid JSON in this format:\n"
    "{\n"
    "  \"subtitles\": [\n"
    "    {\"s\": \"0.000\", \"e\": \"2.400\", \"t\": \"Hello.\", \"p\": \"speaker\"}\n"
    "  ]\n"
    "}\n"
    "\n"
    "Rules:\n"
    "- \"s\" and \"e\" must be timestamps in total seconds with exactly 3 decimal places.\n"
    "- Use total seconds only. Never use MM:SS or HH:MM:SS.\n"
    "- Keep items ordered by \"s\".\n"
    "- \"t\" must contain spoken words only.\n"
    "- \"p\" is the speaker label.\n"
    "- If the speaker is narration or voice-over, set \"p\" to \"narrator\".\n"
    "- If the speaker is unknown, set \"p\" to \"\".\n"
    "- If there is no intelligible speech, return {\"subtitles\": []}.\n"
    "\n"
    "Examples:\n"
    "- \"1:02.500\" -> \"62.500\"\n"
    "- \"5:15.200\" -> \"315.200\"\n"
    "- \"1:05:30.000\" -> \"3930.000\"";

QJsonObject stringNode(const char* description)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("STRING")},
                       {QStringLiteral("description"), QString::fromUtf8(description)}};
}

}  // namespace

QString makeTranscriptionPrompt(TranscriptionLanguage language, std::optional<qint64> chunkDuration)
{
    QString prompt = QString::fromUtf8(kOpening) + displayName(language) + QString::fromUtf8(kRules);
    // A missing, zero or negative duration skips the sentence, so the model is never given an
    // empty range such as 0.000-0.000. A duration of 300 yields "approximately 300 seconds long"
    // and the range 0.000-300.000.
    if (chunkDuration && *chunkDuration >= 1) {
        const QString seconds = QString::number(*chunkDuration);
        prompt += QStringLiteral("This audio chunk is approximately ") + seconds
                  + QStringLiteral(" seconds long. Keep timestamps within 0.000-") + seconds + QStringLiteral(".000.\n\n");
    }
    return prompt + QString::fromUtf8(kOutputContract);
}

// Built from the inside out: the item, then the list, then the outer object. The times are
// strings, so the schema's types cannot enforce that the end follows the start; that is only asked
// for in the description and is checked in TranscriptionResponseItem::makeCue.
QJsonObject makeTranscriptionResponseSchema()
{
    const QJsonObject item{
        {QStringLiteral("type"), QStringLiteral("OBJECT")},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("s"), stringNode("Start time in total seconds, 3 decimal places (e.g. 90.000 for 1m30s)")},
             {QStringLiteral("e"), stringNode("End time in total seconds, 3 decimal places, must be > s")},
             {QStringLiteral("t"), stringNode("Transcribed spoken text")},
             {QStringLiteral("p"),
              stringNode("Speaker label. Use narrator for narration or voice-over, empty string if unknown.")},
         }},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("s"), QStringLiteral("e"), QStringLiteral("t"),
                                                QStringLiteral("p")}},
    };
    const QJsonObject list{
        {QStringLiteral("type"), QStringLiteral("ARRAY")},
        {QStringLiteral("description"), QStringLiteral("Subtitle items sorted by start time")},
        {QStringLiteral("items"), item},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("OBJECT")},
        {QStringLiteral("properties"), QJsonObject{{QStringLiteral("subtitles"), list}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("subtitles")}},
    };
}
