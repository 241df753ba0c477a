#pragma once

#include "core/SubtitleCue.h"
#include "ai/TranscriptionEngine.h"
#include "jobcontracts/TranscriptionEngineType.h"
#include "jobcontracts/TranscriptionJob.h"
#include "platform/CancelToken.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class TranscriptionViewModel;

// Makes a new transcription engine for the user's choice.
using TranscriptionEngineMaker = std::function<std::shared_ptr<TranscriptionEngine>(TranscriptionEngineType)>;

// The time-based progress estimate of a chunk whose engine reports little: rising piecewise
// linearly from 0.01 through 0.05 (5 s), 0.35 (30 s), 0.70 (90 s) and 0.85 (180 s) to 0.95 at
// 480 s, flat after that.
double estimatedChunkProgress(double elapsedSeconds);

// The console form of a raw engine reply: trimmed; "(empty)" when nothing is left; otherwise
// every line indented by two spaces.
QString indentedResponseText(const QString& text);

// Appends the text's UTF-8 bytes to the file, creating it (atomically) when missing. Throws a
// DescribedError when the file cannot be opened, written or created.
void appendText(const QString& text, const QString& filePath);

// The transcribing stage of a job: runs the current job's pending chunks through one engine per
// scheduling pass in a window of `transcription_max_concurrent` chunks at once (3 when below 1),
// keeps each chunk's status and progress (engine reports and a 0.4 s estimate ticker), writes
// each chunk's result and raw replies, and decides when the job is finished.
//
// Main thread only. The bookkeeping (running count, chunk tasks, tickers, reported progress,
// start dates) lives in the model's maps, so the model's cancel stops everything: chunk work
// runs as detached coroutines that hold the scheduler weakly and stop when their token in
// `chunkTasks` is cancelled; a ticker ends when its token in `chunkProgressTasks` is. Engine
// callbacks from any thread are posted to the main thread. Results and replies are recorded
// only while their chunk is still part of the model's current job.
class TranscriptionChunkScheduler : public QObject {
    Q_OBJECT
public:
    TranscriptionChunkScheduler(TranscriptionViewModel& model, TranscriptionEngineMaker makeEngine,
                                QObject* parent = nullptr);

    // Starts pending chunks, in list order, until the window is full.
    void scheduleChunks();
    // Fails the job when every chunk failed, finalises it when all ended, else refills the window.
    void checkJobCompletion();
    // Puts one failed chunk of the current job back into the window.
    void retryChunk(const QUuid& id);

private:

    static QCoro::Task<> transcribeChunk(QPointer<TranscriptionChunkScheduler> self, TranscriptionChunk chunk,
                                         std::shared_ptr<TranscriptionEngine> engine,
                                         TranscriptionLanguage language, std::shared_ptr<CancelToken> token);

    TranscriptionChunk* findChunk(const QUuid& id);
    void startProgressTicker(const QUuid& id);
    void refreshProgress(const QUuid& id);
    void stopProgressTracking(const QUuid& id);
    void applyReportedProgress(double value, const QUuid& id);
    void recordChunkResponse(const QString& text, const QUuid& id, int index);
    void appendChunkResponseLog(int index, const QString& text);
    void completeChunk(const QUuid& id, const QList<SubtitleCue>& cues);
    void failChunk(const QUuid& id, const QString& message);
    void finishChunk(const QUuid& id);
    void saveChunkJSON(const TranscriptionChunk& chunk);

    TranscriptionViewModel& m_model;
    TranscriptionEngineMaker m_makeEngine;
};

// "%04d" of a chunk index, as chunk files and console lines name it.
QString chunkNumber(int index);
