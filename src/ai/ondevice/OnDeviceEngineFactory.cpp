/*
 * Builds an engine around a fresh runtime that loads its models through the one shared backend.
 */
#include "ai/ondevice/OnDeviceEngineFactory.h"

#include "ai/ondevice/WhisperCppBackend.h"
#include "ai/ondevice/WhisperLocalEngine.h"

std::unique_ptr<TranscriptionEngine> makeOnDeviceTranscriptionEngine()
{
    return std::make_unique<WhisperLocalEngine>(std::make_unique<LocalWhisperRuntime>(WhisperCppBackend::shared()));
}
