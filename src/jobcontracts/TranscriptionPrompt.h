#pragma once

#include "jobcontracts/TranscriptionLanguage.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The instruction text sent with every chunk to the cloud speech models (the Gemini request's
// text part, the OpenAI upload's prompt field). The sentence about the chunk's length and the
// allowed timestamp range is included only when a duration of at least 1 second is given.
QString makeTranscriptionPrompt(TranscriptionLanguage language, std::optional<qint64> chunkDuration);

// The structured-output schema of a transcription reply (Gemini's response schema): an object
// with the array "subtitles" of objects whose string fields s, e, t and p are all required.
QJsonObject makeTranscriptionResponseSchema();
