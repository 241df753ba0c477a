/*
 * Gives engines a default prepare() that finishes at once without suspending.
 */
#include "ai/SubtitleTranslationEngine.h"

QCoro::Task<> SubtitleTranslationEngine::prepare() { co_return; }
