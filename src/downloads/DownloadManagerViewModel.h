#pragma once

#include "downloads/DownloadItem.h"
#include "downloads/DownloadSettings.h"
#include "downloads/DownloadVariantChooser.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DownloadEngine;

// The download manager of the process: the list of downloads, the folder they are saved in,
// the segment limit, and the engine (DownloadEngine, owned) that prepares, fetches, decrypts
// and merges them.
//
// A download goes pending → parsing (its HLS playlist is fetched and parsed, a master playlist
// narrowed to one variant, one chunk made per segment; any other URL is one chunk) → pending
// (prepared, waiting for the user's start) → downloading → merging → completed. Any failure
// ends in failed with the item's error text; cancel ends in cancelled.
//
// The engine:
// - Its own network managers. Every playlist, key and segment request carries the context's
//   user agent, Referer, Origin and exactly the cookies that match that request's URL, rebuilt
//   at every redirect hop (redirects are followed by hand, to http and https only).
// - The scheduler has no timer: it runs when a download starts and each time a segment
//   finishes, and starts pending segments in list order, then index order, while fewer than
//   `settings().maxConcurrentChunks` run across all downloads. The limit is read each time.
//   Until one of its segments has arrived, a download has at most six in flight, so that its
//   new connections never overflow a small listen queue on the server.
// - Each AES-128 key is fetched once per download; segments are decrypted at the merge, with
//   the key's IV or, when it names none, the segment's media sequence number.
// - The chunks are laid out by DownloadPlan: a segment that is a byte range is asked for with
//   a Range request (a whole answer is cut to the range, a partial answer of another range is
//   a failed try); each distinct init section (EXT-X-MAP) is one chunk, fetched once and
//   written before the first segment that uses it; a variant whose sound is a rendition of
//   its own gets that rendition's segments as a second track, joined with the picture by
//   stream copy at the end. Fragmented-MP4 streams are saved as ".mp4", the others as ".ts".
// - A segment that fails is tried again (three tries in all, with growing waits); after that
//   the download fails. Segment files live in a private work folder (0700) inside the download
//   folder (DownloadWorkFolder), which cancel and remove delete; the folders of a run that was
//   killed are removed when the manager is made. The free space of the download folder is
//   checked once the first segment's length is known (its Content-Length, else its size):
//   that length times the number of segments, for the segments and the merged file beside them.
//   A segment that is a web page, or not whole MPEG-TS in an MPEG-TS stream, is a failed try.
// - The merge runs on a worker thread and starts before the last segment is in: each time the
//   next segments in index order have arrived they are appended to a hidden temporary file in
//   the download folder, each checked to be there whole (and MPEG-TS where it must be). Once
//   all are in, the file is renamed to a name made from the title that never replaces an
//   existing file ("name (2).ts"). A failure, cancel or restart removes the temporary file.
//
// Main thread only; each coroutine re-checks that its download still exists in the same run
// (a generation counter bumped by cancel, retry and remove) after every wait.
class DownloadManagerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isWindowVisible READ isWindowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
    Q_PROPERTY(bool hasDownloadDirectory READ hasDownloadDirectory NOTIFY downloadDirectoryChanged)

public:
    static constexpr auto kBookmarkKey = "downloadDirectoryBookmark";
    static constexpr auto kMaxConcurrentChunksKey = "download_max_concurrent_chunks";

    explicit DownloadManagerViewModel(QObject* parent = nullptr);
    ~DownloadManagerViewModel() override;

    const QList<DownloadItem>& downloads() const { return m_downloads; }
    std::optional<DownloadItem> download(const QUuid& id) const;

    bool isWindowVisible() const { return m_windowVisible; }
    void setWindowVisible(bool visible);

    bool hasDownloadDirectory() const { return m_directoryPath.has_value(); }
    std::optional<QString> downloadDirectoryPath() const { return m_directoryPath; }
    std::optional<QString> directoryError() const { return m_directoryError; }

    DownloadSettings settings() const { return m_settings; }
    // Clamps to 1...10 and stores the limit at once.
    void setSettings(DownloadSettings settings);

    // Asks for a folder (without blocking) and keeps it through a bookmark.
    void chooseDownloadDirectory();
    // The same, then calls `chosen` once a folder was chosen and kept (not when cancelled).
    void chooseDownloadDirectoryThen(std::function<void()> chosen);
    void clearDownloadDirectory();

    // A new item for `url` (every call makes one), shown in the window and prepared. Failures
    // end in the item; nothing is thrown or returned.
    QCoro::Task<> addDownload(QUrl url, QString title, std::optional<WebPlaybackContext> context);

    // Starts the transfer of a prepared (pending) item. False, with nothing changed, when no
    // download folder is set or the item is not pending with its chunks ready.
    bool startDownload(const QUuid& id);
    // The user's Start: without a download folder, asks for one first and starts once it is
    // chosen (nothing happens when the question is cancelled).
    void requestStart(const QUuid& id);
    // Stops every request of the item and removes its partial files.
    void cancelDownload(const QUuid& id);
    // A failed or cancelled item again: prepared anew when it never got its chunks, else the
    // missing chunks are fetched (a download folder is needed, as for a start: without one
    // the item stays as it is, its failure text kept, and observers are told to look again).
    void retryDownload(const QUuid& id);
    // The user's Retry: when the item needs the download folder and none is set, asks for one
    // first and retries once it is chosen (nothing happens when the question is cancelled).
    void requestRetry(const QUuid& id);
    // Cancels the item if it runs and takes it off the list.
    void removeDownload(const QUuid& id);

    // The window's question for a master playlist's variant; not owned; null: highest bandwidth.
    void setVariantChooser(DownloadVariantChooser* chooser);

    // The waits before the second and third try of a segment (tests shorten them).
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds second);
    // How long a segment may send nothing before its try fails as timed out (tests shorten it).
    void setSegmentTimeout(std::chrono::milliseconds timeout);
    // A segment's try fails as timed out after `base` plus its expected bytes at `bytesPerSecond`,
    // however steadily it trickles in (tests shorten it).
    void setSegmentDeadline(std::chrono::milliseconds base, qint64 bytesPerSecond);

    // "No download folder is set.", in the interface language.
    static QString noDownloadFolderText();

    // Segments in flight across all downloads.
    int runningChunkCount() const;
    // The most that were ever in flight at once (for tests and the benchmark).
    int peakRunningChunkCount() const;

    // The private folder holding the partial files of `id`; empty when it has none.
    QString workFolder(const QUuid& id) const;

signals:
    void windowVisibleChanged(bool visible);
    void downloadDirectoryChanged();
    void directoryErrorChanged();
    void settingsChanged();
    // The list gained or lost an item.
    void downloadsChanged();
    // One item changed (status, bytes, error, chunks).
    void downloadChanged(const QUuid& id);

private:
    void setDirectoryError(const std::optional<QString>& error);
    void restoreDirectory();

    QList<DownloadItem> m_downloads;
    bool m_windowVisible = false;
    std::optional<QString> m_directoryPath;
    std::optional<QUrl> m_directoryURL;
    std::optional<QString> m_directoryError;
    DownloadSettings m_settings;
    // The last member, so that it is destroyed first: its runs work on the list above.
    std::unique_ptr<DownloadEngine> m_engine;
};
