#pragma once

#include "downloads/DownloadAssembly.h"
#include "downloads/DownloadItem.h"
#include "downloads/DownloadRun.h"
#include "downloads/DownloadVariantChooser.h"
#include "downloads/SegmentMerger.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The engine behind the download manager: it prepares, fetches, decrypts and merges the
// downloads of the manager's list (DownloadManagerViewModel describes what a download goes
// through). The list, the download folder and the segment limit stay the manager's; the engine
// works on the items in place and reads the folder and the limit each time it needs them.
//
// Main thread only; each coroutine re-checks that the engine and its download still exist in
// the same run (a generation counter bumped by cancel, retry and remove) after every wait.
class DownloadEngine : public QObject {
    Q_OBJECT

public:
    // `items` is the manager's list and outlives the engine; `folder` gives the download
    // folder (none when unset) and `chunkLimit` the segments allowed in flight at once.
    DownloadEngine(QList<DownloadItem>& items, std::function<std::optional<QString>()> folder,
                   std::function<int()> chunkLimit, QObject* parent = nullptr);
    ~DownloadEngine() override;

    // Makes the run state of a new item.
    void track(const QUuid& id);
    // Cancels the item if it runs and drops its run state and work folder; the caller takes
    // it off the list.
    void forget(const QUuid& id);

    QCoro::Task<> prepare(QUuid id);
    bool startDownload(const QUuid& id);
    void cancelDownload(const QUuid& id);
    void retryDownload(const QUuid& id);
    // Starts pending segments while the limit allows; run after anything that frees a slot.
    void schedule();

    void setVariantChooser(DownloadVariantChooser* chooser) { m_variantChooser = chooser; }
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds second);
    void setSegmentTimeout(std::chrono::milliseconds timeout) { m_segmentTimeout = timeout; }
    void setSegmentDeadline(std::chrono::milliseconds base, qint64 bytesPerSecond)
    {
        m_segmentDeadlineBase = base;
        m_segmentDeadlineRate = bytesPerSecond;
    }

    int runningChunkCount() const { return m_runningChunks; }
    int peakRunningChunkCount() const { return m_peakRunningChunks; }
    QString workFolder(const QUuid& id) const;

signals:
    // One item changed (status, bytes, error, chunks).
    void downloadChanged(const QUuid& id);

private:
    DownloadItem* find(const QUuid& id);
    DownloadRun& runtime(const QUuid& id);
    bool stillCurrent(const QUuid& id, quint64 generation) const;
    void notify(const QUuid& id);
    void notifyProgress(const QUuid& id);
    void fail(const QUuid& id, const QString& text);
    enum class WorkFolderRemoval { now, inBackground };
    void removeWorkFolder(const QUuid& id, WorkFolderRemoval removal = WorkFolderRemoval::now);
    QString ensureWorkFolder(const QUuid& id, QString* error);
    // Whether the download folder has room for the rest of the download, estimated from one
    // chunk's size; marks the run as checked. Without room, the failure text in `shortage`.
    bool hasRoomFor(const QUuid& id, qint64 chunkBytes, std::optional<QString>* shortage);
    // The same, failing the download when there is no room.
    bool checkFreeSpace(const QUuid& id, qint64 chunkBytes);
    // Whether the download folder has room for `bytes` more of one segment and the announced
    // rest of the others in flight (twice for a stream: each segment is copied into the merged
    // file), and for the copy of `received` bytes of a segment so far; without room, the
    // failure text in `shortage`.
    bool hasRoomForMore(const QUuid& id, qint64 bytes, qint64 received, std::optional<QString>* shortage);
    // Fails the download for want of space: its pieces go at once, so that they do not keep the
    // disk full for the user's other files (a retry starts over).
    void failForSpace(const QUuid& id, const QString& text);

    QCoro::Task<> runDownload(QUuid id);
    QCoro::Task<> runChunk(QUuid id, qint64 chunkIndex, quint64 generation);
    // Makes `copy` whole for the chunk's try, or waits while another try does; the failure of
    // the try when it could not (`outOfSpace` when for want of space).
    struct CopyFailure {
        QString text;
        bool outOfSpace = false;
    };
    QCoro::Task<std::optional<CopyFailure>> fillWholeCopy(QUuid id, qint64 chunkIndex, quint64 generation,
                                                          std::shared_ptr<DownloadRun::WholeCopy> copy,
                                                          std::shared_ptr<WebContextFetch::Cancellation> cancellation,
                                                          int network);
    QCoro::Task<> finish(QUuid id);
    void assemble(const QUuid& id);
    // Appends `jobs` (the chunks up to `end`) to the assembly's files on a worker; with a name,
    // also finishes and names the file.
    QCoro::Task<> appendSegments(QUuid id, std::shared_ptr<DownloadAssembly> assembly, QList<DownloadAssembly::Job> jobs,
                                 qint64 end, std::optional<QString> finalBaseName);
    void complete(const QUuid& id, const QString& savedPath);

    QList<DownloadItem>& m_downloads;
    std::function<std::optional<QString>()> m_folder;
    std::function<int()> m_chunkLimit;
    QNetworkAccessManager* m_network = nullptr;
    // Qt opens at most six connections to one host per manager; two managers let the highest
    // limit (ten segments at once) really run at once. Each segment takes the less busy one.
    QNetworkAccessManager* m_segmentNetworks[2]{};
    int m_segmentNetworkLoad[2]{};
    QHash<QUuid, std::shared_ptr<DownloadRun>> m_runtimes;
    DownloadVariantChooser* m_variantChooser = nullptr;
    std::chrono::milliseconds m_retryDelays[2]{std::chrono::milliseconds(1000), std::chrono::milliseconds(3000)};
    std::chrono::milliseconds m_segmentTimeout{30000};
    std::chrono::milliseconds m_segmentDeadlineBase{30000};
    qint64 m_segmentDeadlineRate = 32 * 1024;
    int m_runningChunks = 0;
    int m_peakRunningChunks = 0;
};
