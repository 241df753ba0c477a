#pragma once

#include "core/SubtitleCue.h"
#include "jobcontracts/TranscriptionLanguage.h"
#include "platform/CancelToken.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What every transcription engine (two cloud vendors, the on-device recogniser) offers the
// transcription job.
//
// Contract:
// - Main thread. Engines are made fresh by the job for each use (one to validate, one per
//   scheduling pass, shared by the chunks started together) and keep no state between calls:
//   `transcribe` must work on an engine whose `prepare()` never ran, and one engine serves
//   several chunks at once.
// - The job reads `isConfigured()`; when false it fails with `configurationMessage()`; when true
//   it awaits `prepare()` (once per job) and then calls `transcribe` per chunk.
// - `transcribe` gets only the chunk's 16 kHz mono 16-bit WAV file (44-byte header) and the
//   spoken language; it returns cues timed from the start of that file, in the engine's order,
//   never shifted, sorted or merged; possibly empty.
// - Both handlers are plain synchronous callables that may be called from any thread (the job's
//   handlers only post the value to the main thread). `onProgress` gets the fraction of this
//   chunk done (0...1; cloud engines report 0.01 when the request is about to go, 0.8 when a
//   reply arrived, 1.0 just before returning; nothing on failure). `onRawResponse` gets one log
//   text per call, each beginning with a header naming the vendor and the kind of text.
// - `cancelToken` (may be null) stops the chunk: a request under way is aborted
//   (NetworkTransferError `cancelled`), a wait between attempts ends with
//   TranscriptionError::cancelled(), and no further attempt is made.
// - Errors are thrown, all derived from DescribedError: TranscriptionError, NetworkTransferError
//   (the transfer, cancellation included), JSONReadError and FileReadError (the chunk's file),
//   passed on unchanged unless the engine's own rules say otherwise. Callers catch them inside
//   their coroutine: an exception that leaves a task nobody awaits is lost.
class TranscriptionEngine {
public:
    using ProgressHandler = std::function<void(double)>;
    using RawResponseHandler = std::function<void(const QString&)>;

    virtual ~TranscriptionEngine() = default;

    virtual QCoro::Task<QList<SubtitleCue>> transcribe(QUrl chunk, TranscriptionLanguage language,
                                                       ProgressHandler onProgress,
                                                       RawResponseHandler onRawResponse,
                                                       std::shared_ptr<CancelToken> cancelToken = {}) = 0;
    // Cloud engines: the vendor's key, as requests would send it, is not empty.
    virtual bool isConfigured() const = 0;
    // None when configured; else the hint the user sees (cloud engines:
    // LocalizedText::setAPIKeyInSettings with "Gemini" or "OpenAI").
    virtual std::optional<QString> configurationMessage() const = 0;
    // Cloud engines do nothing; the on-device engine loads its model.
    virtual QCoro::Task<> prepare() = 0;
};

// The cues as the cloud engines log them after a successful reply: each cue as a
// TranscriptionResponseItem (times with three decimals), in cue order, in an envelope, as
// pretty-printed JSON with sorted keys. The engine puts its own header in front.
QString normalizedTranscriptionReply(const QList<SubtitleCue>& cues);

// The length of a chunk in whole seconds from the size of its WAV file: (bytes - 44, at least 0)
// / 32000, rounded half away from zero. 16043 bytes give 0, 16044 give 1.
qint64 estimatedChunkSeconds(qint64 wavByteCount);
