#pragma once

#include "ai/SubtitleTranslationEngine.h"
#include "ai/TranscriptionEngine.h"
#include "jobcontracts/SubtitleTranslationVendor.h"
#include "jobcontracts/TranscriptionEngineType.h"

#include <memory>

// The engines the jobs ask for by the user's choice. Every call makes a new engine with a new
// client on the shared network manager (the API base read now); nothing is cached and no
// setting is read: each engine reads its key, model and prompts at every call. An engine for a
// vendor without a key is still made and reports itself unconfigured.
std::shared_ptr<SubtitleTranslationEngine> makeEngine(SubtitleTranslationVendor vendor);

// The same for transcription. The on-device engine comes with a new runtime that has no model
// loaded; loaded weights are shared below it while two runtimes use the same model.
std::shared_ptr<TranscriptionEngine> makeEngine(TranscriptionEngineType type);
