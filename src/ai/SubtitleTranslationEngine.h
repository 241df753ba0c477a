#pragma once

#include "core/SubtitleCue.h"
#include "jobcontracts/SubtitleTranslationLanguage.h"
#include "platform/CancelToken.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What every subtitle translation engine (Gemini, OpenAI, Anthropic) offers the translation job.
//
// Contract:
// - Main thread. Engines are made fresh by `makeEngine(vendor)` for each use and keep no state:
//   `translate` works on an engine whose `prepare()` never ran, and one engine serves several
//   chunks at once. Every call reads the key, the model and the prompt settings afresh.
// - The job reads `isConfigured()`; when false it fails with `configurationMessage()`; when true
//   it awaits `prepare()` once, then calls `translate` per chunk.
// - `translate` sends the chunk's cues (their positions are the indexes the model sees) in one
//   request, with no retry, and returns one new cue per reply item, in reply order, each with
//   the times of the source cue its index names, a new id and no speaker. It never returns a
//   partial result. `onProgress` (synchronous, main thread) gets 0.1, 0.3, 0.8 and 1.0 as the
//   call advances; nothing more after a failure.
// - `cancelToken` (may be null) aborts the request (NetworkTransferError `cancelled`).
// - Errors: TranscriptionError, the transfer's NetworkTransferError, JSONReadError for a reply
//   that is not JSON and JSONDecodingError for JSON that is not the reply envelope, passed on
//   unchanged.
class SubtitleTranslationEngine {
public:
    using ProgressHandler = std::function<void(double)>;

    virtual ~SubtitleTranslationEngine() = default;

    // The vendor's key, as requests would send it, is not empty.
    virtual bool isConfigured() const = 0;
    // None when configured, else LocalizedText::setAPIKeyInSettings with the vendor word.
    virtual std::optional<QString> configurationMessage() const = 0;
    // Nothing to prepare for the cloud vendors.
    virtual QCoro::Task<> prepare();
    virtual QCoro::Task<QList<SubtitleCue>> translate(QList<SubtitleCue> cues, SubtitleTranslationLanguage targetLanguage,
                                                      ProgressHandler onProgress,
                                                      std::shared_ptr<CancelToken> cancelToken = {}) = 0;
};
