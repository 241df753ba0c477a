#pragma once

#include "core/SubtitleCue.h"
#include "jobs/TranscriptionJobHost.h"
#include "platform/CancelToken.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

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
// Main thread only. Chunk work runs as detached coroutines that hold the scheduler weakly and
// carry a cancel token; engine callbacks from any thread are posted to the main thread. A result
// is recorded only while its chunk is still part of the host's current job.
class TranscriptionChunkScheduler : public QObject {
    Q_OBJECT
public:
    TranscriptionChunkScheduler(TranscriptionJobHost& host, TranscriptionEngineMaker makeEngine,
                                QObject* parent = nullptr);
    ~TranscriptionChunkScheduler() override;

    // Starts pending chunks, in list order, until the window is full.
    void scheduleChunks();
    // Fails the job when every chunk failed, finalises it when all ended, else refills the window.
    void checkJobCompletion();
    // Puts one failed chunk of the current job back into the window.
    void retryChunk(const QUuid& id);
    // Cancels every chunk call and ticker and forgets them; the counter goes to 0.
    void stopAll();

    int runningChunkCount() const { return m_runningChunkCount; }
    bool hasChunkTask(const QUuid& id) const { return m_chunkTokens.contains(id); }
    bool hasProgressTicker(const QUuid& id) const { return m_tickers.contains(id); }

signals:
    void runningChunkCountChanged(int count);

private:
    using Clock = std::chrono::steady_clock;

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
    void setRunningChunkCount(int count);

    TranscriptionJobHost& m_host;
    TranscriptionEngineMaker m_makeEngine;
    int m_runningChunkCount = 0;
    QHash<QUuid, std::shared_ptr<CancelToken>> m_chunkTokens;
    QHash<QUuid, QTimer*> m_tickers;
    QHash<QUuid, double> m_reportedProgress;
    QHash<QUuid, Clock::time_point> m_startTimes;
};

// "%04d" of a chunk index, as chunk files and console lines name it.
QString chunkNumber(int index);
