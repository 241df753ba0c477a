#pragma once

#include "jobcontracts/RawValue.h"

#include <QString>

// The one short word that names the on-device recogniser wherever the application names it
// (its models folder, its engine's display name, the start of its error texts, its log header).
inline const QString kOnDeviceRecognizerLabel = QStringLiteral("Whisper");

// The engine of a transcription job. The raw value is also the display name and the stored
// setting: "Gemini", "OpenAI Whisper", and the recogniser label + " (Local)".
enum class TranscriptionEngineType { gemini, openai, whisperLocal };

QString rawValue(TranscriptionEngineType engine);

template <>
std::optional<TranscriptionEngineType> fromRawValue<TranscriptionEngineType>(const QString& text);
template <>
QList<TranscriptionEngineType> allCases<TranscriptionEngineType>();
