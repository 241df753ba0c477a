#pragma once

#include "ai/TranscriptionEngine.h"

#include <memory>

// The on-device branch of the transcription engine factory: a new engine with a new runtime
// (no model loaded) over the process-wide whisper.cpp backend.
std::unique_ptr<TranscriptionEngine> makeOnDeviceTranscriptionEngine();
