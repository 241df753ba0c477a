/*
 * Converts transcription engines to their texts and back; reading searches allCases for the engine
 * whose rawValue equals the text.
 */
#include "jobcontracts/TranscriptionEngineType.h"

QString rawValue(TranscriptionEngineType engine)
{
    switch (engine) {
    case TranscriptionEngineType::gemini: return QStringLiteral("Gemini");
    case TranscriptionEngineType::openai: return QStringLiteral("OpenAI Whisper");
    // Gives "Whisper (Local)". The label is part of the stored setting, so changing it stops texts
    // saved earlier from matching.
    case TranscriptionEngineType::whisperLocal: return kOnDeviceRecognizerLabel + QStringLiteral(" (Local)");
    }
    return {};
}

template <>
QList<TranscriptionEngineType> allCases<TranscriptionEngineType>()
{
    return {TranscriptionEngineType::gemini, TranscriptionEngineType::openai, TranscriptionEngineType::whisperLocal};
}

template <>
std::optional<TranscriptionEngineType> fromRawValue<TranscriptionEngineType>(const QString& text)
{
    return matchRawValue<TranscriptionEngineType>(text);
}
