/*
 * Turns download rows into saved files. An item is planned into chunks, given a work folder and
 * its keys, and then served by schedule, which hands out transfer slots and is called again
 * whenever one frees up. Finished chunks of a stream are merged in order while later ones still
 * load; a direct download is moved or copied once. Coroutines can outlive the run they serve, so
 * after suspending they compare a remembered generation, or the assembly itself, with the current
 * one. Failing, cancelling and retrying raise the generation, which makes older coroutines
 * withdraw.
 */
#include "downloads/DownloadEngine.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "downloads/DownloadFileName.h"
#include "downloads/DownloadPlan.h"
#include "downloads/DownloadTexts.h"
#include "downloads/DownloadRun.h"
#include "downloads/DownloadWorkFolder.h"
#include "downloads/SegmentFetch.h"
#include "hls/M3U8Parser.h"
#include "platform/Crypto.h"
#include "platform/NetworkSession.h"
#include "platform/WebAddress.h"
#include "playback/WebContextFetch.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace {

// The first try starts at once; the second and third wait for the two entries of m_retryDelays.
constexpr int kTriesPerChunk = 3;
constexpr qint64 kProgressIntervalMs = 100;
// Until a download's first segment has arrived, no more than this many of its segments are in
// flight. Each may need a new connection, and servers often keep a listen queue of five (six
// handshakes waiting); one more opened at the same moment is dropped and costs the 1-second
// SYN retransmission. Once a segment has arrived those connections are accepted and the rest
// open alongside them.
constexpr qsizetype kSegmentsBeforeFirstAnswer = 6;
// A segment that announces no length may grow to this many times the largest one so far, and
// at least to the minimum, before its try fails.
constexpr qint64 kUnannouncedGrowth = 8;
constexpr qint64 kMinimumUnannouncedCap = 64 * 1024 * 1024;
// A body without a length has the free space checked each time this much more has arrived.
constexpr qint64 kSpaceCheckStep = 1024 * 1024;

// Both a full disk and a used-up quota count, since the user has to free space in either case.
bool isOutOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

DownloadEngine::DownloadEngine(QList<DownloadItem>& items, std::function<std::optional<QString>()> folder,
                               std::function<int()> chunkLimit, QObject* parent)
    : QObject(parent)
    , m_downloads(items)
    , m_folder(std::move(folder))
    , m_chunkLimit(std::move(chunkLimit))
    , m_network(NetworkSession::makeManager(this))
{
    // Slot 0 shares the manager used for playlists and keys. QNetworkAccessManager limits its
    // parallel HTTP/1.1 connections per host, so the second manager lets more segments of one
    // server load at once.
    m_segmentNetworks[0] = m_network;
    m_segmentNetworks[1] = NetworkSession::makeManager(this);
}

DownloadEngine::~DownloadEngine()
{
    // Requests are stopped and the assembly dropped before the work folder they use is removed.
    // Coroutines still suspended notice through their QPointer that the engine is gone.
    for (auto it = m_runtimes.begin(); it != m_runtimes.end(); ++it) {
        (*it)->stopRequests();
        (*it)->resetAssembly();
        if ((*it)->work)
            (*it)->work->remove();
    }
}

void DownloadEngine::track(const QUuid& id) { runtime(id); }

void DownloadEngine::forget(const QUuid& id)
{
    // cancelDownload returns early for completed and cancelled items, so the work folder is
    // removed separately. The run goes last because both calls look it up; without it,
    // stillCurrent is false for every coroutine left over.
    cancelDownload(id);
    removeWorkFolder(id);
    m_runtimes.remove(id);
}

DownloadItem* DownloadEngine::find(const QUuid& id)
{
    // The result points into the list, which may change while a coroutine is suspended. Callers
    // therefore look the item up again after a co_await instead of keeping the pointer.
    for (DownloadItem& item : m_downloads) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

DownloadRun& DownloadEngine::runtime(const QUuid& id)
{
    // operator[] inserts an empty pointer for an unknown id, which is filled at once. The run
    // lives on the heap, so a reference to it stays valid when other runs are added.
    auto& slot = m_runtimes[id];
    if (!slot)
        slot = std::make_shared<DownloadRun>();
    return *slot;
}

bool DownloadEngine::stillCurrent(const QUuid& id, quint64 generation) const
{
    // constFind creates no slot, so asking about a forgotten download does not bring its run back.
    // A missing run counts as outdated.
    const auto it = m_runtimes.constFind(id);
    return it != m_runtimes.cend() && (*it)->generation == generation;
}

void DownloadEngine::notify(const QUuid& id) { emit downloadChanged(id); }

void DownloadEngine::notifyProgress(const QUuid& id)
{
    // Pieces arrive far more often than a row needs redrawing, so progress signals are held to the
    // interval. Changes of status call notify directly and are not held back.
    if (runtime(id).progressDue(kProgressIntervalMs))
        notify(id);
}

void DownloadEngine::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds second)
{
    m_retryDelays[0] = first;
    m_retryDelays[1] = second;
}

QCoro::Task<> DownloadEngine::prepare(QUuid id)
{
    QPointer<DownloadEngine> self(this);
    DownloadItem* item = find(id);
    if (!item)
        co_return;
    // Taken before the first suspension: a cancel or retry during any load below raises the run's
    // number, and this coroutine then ends without touching the item.
    const quint64 generation = runtime(id).generation;
    item->errorText.clear();
    item->chunks.clear();
    item->completedChunks = 0;
    item->variant.reset();
    item->liveSeconds.reset();
    item->audioRendition.reset();
    if (!WebAddress::isWeb(item->sourceURL)) {
        fail(id, LocalizedText::filePreparationFailed(
                     tr3("Only web addresses can be downloaded.", "웹 주소만 다운로드할 수 있습니다.",
                         "Webアドレスのみダウンロードできます。")));
        co_return;
    }

    // A direct download becomes a single chunk without range or key, so the scheduler and the
    // transfer code treat it like a one-segment stream.
    if (!item->isHLS()) {
        DownloadChunk chunk;
        chunk.index = 0;
        chunk.url = item->sourceURL;
        item->chunks = {chunk};
        item->status = DownloadItem::DownloadStatus::pending;
        notify(id);
        co_return;
    }

    item->status = DownloadItem::DownloadStatus::parsing;
    notify(id);

    // Copied, because `item` may no longer be valid once a load has suspended this coroutine.
    const std::optional<WebPlaybackContext> context = item->context;
    auto cancellation = std::make_shared<WebContextFetch::Cancellation>();
    // The run holds the same cancellation object as the loads below, so they can be reached from
    // outside this coroutine.
    runtime(id).preparation = cancellation;
    const auto noSegments = [] {
        return LocalizedText::filePreparationFailed(M3U8Parser::localizedDescription(M3U8Parser::M3U8Error::noSegments));
    };

    auto first = co_await DownloadPlan::loadPlaylist(*m_network, item->sourceURL, context, cancellation);
    // `self` is tested first, since stillCurrent reads members of an engine that may have been
    // destroyed during the load.
    if (!self || !stillCurrent(id, generation))
        co_return;
    if (auto* text = std::get_if<QString>(&first)) {
        fail(id, *text);
        co_return;
    }
    M3U8Playlist playlist = std::get<M3U8Playlist>(std::move(first));
    std::optional<MediaRendition> audio;
    if (const auto* master = std::get_if<MasterPlaylist>(&playlist)) {
        if (master->variants.isEmpty()) {
            fail(id, noSegments());
            co_return;
        }
        // Without a chooser the first variant listed is taken. A chooser may also answer with
        // nothing, which cancels the download rather than failing it.
        std::optional<StreamVariant> chosen = master->variants.first();
        if (m_variantChooser) {
            // The chooser gets a copy, because it can stay open for a long time while the list
            // changes underneath.
            const DownloadItem snapshot = *find(id);
            chosen = co_await m_variantChooser->chooseVariant(snapshot, master->variants, master->renditions);
            if (!self || !stillCurrent(id, generation))
                co_return;
        }
        if (!chosen) {
            cancelDownload(id);
            co_return;
        }
        // A variant whose sound is a rendition of its own carries the picture alone. A
        // variant that is sound itself (its codecs, or the rendition is its own playlist, as
        // the ffmpeg command line writes an audio-only master) is saved alone.
        if (chosen->audioGroup && !chosen->isAudioOnly()) {
            audio = master->audioRendition(*chosen->audioGroup);
            if (audio && audio->url == chosen->url)
                audio.reset();
        }
        find(id)->variant = chosen;
        find(id)->audioRendition = audio;
        notify(id);
        auto media = co_await DownloadPlan::loadPlaylist(*m_network, chosen->url, context, cancellation);
        if (!self || !stillCurrent(id, generation))
            co_return;
        if (auto* text = std::get_if<QString>(&media)) {
            fail(id, *text);
            co_return;
        }
        playlist = std::get<M3U8Playlist>(std::move(media));
    }
    const auto* mediaPlaylist = std::get_if<MediaPlaylist>(&playlist);
    if (!mediaPlaylist || mediaPlaylist->segments.isEmpty()) {
        // A master playlist naming another master, or a playlist without segments.
        fail(id, noSegments());
        co_return;
    }
    QList<DownloadChunk> chunks;
    // The picture goes in as track 0 before any sound. assemble relies on that order when it looks
    // at the last chunk to learn whether there is a separate sound track.
    if (const auto failure = DownloadPlan::appendTrack(*mediaPlaylist, 0, &chunks)) {
        fail(id, *failure);
        co_return;
    }
    SegmentMerger::Container containers[2] = {DownloadPlan::containerOf(*mediaPlaylist), SegmentMerger::Container::unknown};

    if (audio) {
        auto sound = co_await DownloadPlan::loadPlaylist(*m_network, *audio->url, context, cancellation);
        if (!self || !stillCurrent(id, generation))
            co_return;
        if (auto* text = std::get_if<QString>(&sound)) {
            fail(id, *text);
            co_return;
        }
        const auto* audioPlaylist = std::get_if<MediaPlaylist>(&std::get<M3U8Playlist>(sound));
        if (!audioPlaylist || audioPlaylist->segments.isEmpty()) {
            fail(id, noSegments());
            co_return;
        }
        if (const auto failure = DownloadPlan::appendTrack(*audioPlaylist, 1, &chunks)) {
            fail(id, *failure);
            co_return;
        }
        containers[1] = DownloadPlan::containerOf(*audioPlaylist);
    }

    // The chunks reach the item only after every playlist has loaded. A failure before this leaves
    // the list empty, which is how retryDownload knows that it has to prepare again.
    DownloadItem* prepared = find(id);
    prepared->chunks = chunks;
    // A live playlist lists only its current window: that much is saved, and the row says so.
    if (!mediaPlaylist->hasEndList)
        prepared->liveSeconds = mediaPlaylist->totalDuration;
    prepared->completedChunks = 0;
    DownloadRun& rt = runtime(id);
    rt.containers[0] = containers[0];
    rt.containers[1] = containers[1];
    prepared->status = DownloadItem::DownloadStatus::pending;
    rt.preparation.reset();
    notify(id);
}

void DownloadEngine::fail(const QUuid& id, const QString& text)
{
    DownloadItem* item = find(id);
    if (!item)
        return;
    DownloadRun& rt = runtime(id);
    // Raised before the requests are stopped, so that a coroutine woken by the stop already finds
    // itself outdated and does not report a second failure.
    ++rt.generation;
    rt.stopRequests();
    rt.finishing = false;
    rt.resetAssembly();
    item->status = DownloadItem::DownloadStatus::failed;
    item->errorText = text;
    // Only chunks in flight go back to pending. Completed ones keep their status and files, so a
    // retry fetches just the rest as long as the work folder exists.
    for (DownloadChunk& chunk : item->chunks) {
        if (chunk.status == DownloadChunk::Status::downloading)
            chunk.status = DownloadChunk::Status::pending;
    }
    notify(id);
}

bool DownloadEngine::startDownload(const QUuid& id)
{
    DownloadItem* item = find(id);
    // False means that nothing happened and nothing was reported. The failures below return true,
    // because fail has already notified the row.
    if (!item || !m_folder() || item->status != DownloadItem::DownloadStatus::pending || item->chunks.isEmpty())
        return false;
    QString error;
    if (ensureWorkFolder(id, &error).isEmpty()) {
        fail(id, LocalizedText::filePreparationFailed(error));
        return true;
    }
    item->status = DownloadItem::DownloadStatus::downloading;
    item->errorText.clear();
    runtime(id).segmentArrived = false;
    runtime(id).spaceChecked = false;
    // A retry can leave pending chunks anywhere in the list, so the cursor, which only moves
    // forward during a run, starts again at 0.
    runtime(id).firstPending = 0;
    runtime(id).resetAssembly();
    notify(id);
    // Byte ranges tell the whole size before anything is fetched.
    if (std::all_of(item->chunks.cbegin(), item->chunks.cend(), [](const DownloadChunk& c) { return c.byteRange.has_value(); })
        && !checkFreeSpace(id, 0))
        return true;
    runDownload(id);
    return true;
}

QString DownloadEngine::ensureWorkFolder(const QUuid& id, QString* error)
{
    const DownloadItem* item = find(id);
    // One folder per download; the hash keeps the source out of the name.
    const QString name = Crypto::sha256Hex(item->sourceURL.toEncoded()).left(16) + QLatin1Char('-')
        + id.toString(QUuid::WithoutBraces);
    return runtime(id).ensureWorkFolder(*m_folder(), name, error);
}

void DownloadEngine::removeWorkFolder(const QUuid& id, WorkFolderRemoval removal)
{
    const auto it = m_runtimes.find(id);
    if (it == m_runtimes.end() || !(*it)->work)
        return;
    // Taking the lease out of the run first leaves `work` null, which is how retryDownload sees
    // that the chunk files are gone. The lambda below shares the lease, so it lasts until the
    // removal is done.
    std::shared_ptr<DownloadWorkFolder::Lease> work = std::exchange((*it)->work, nullptr);
    (*it)->wholeCopies.clear();  // they were in it
    if (removal == WorkFolderRemoval::now)
        work->remove();
    else
        static_cast<void>(QtConcurrent::run([work] { work->remove(); }));
}

QString DownloadEngine::workFolder(const QUuid& id) const
{
    const auto it = m_runtimes.constFind(id);
    return it == m_runtimes.cend() ? QString() : (*it)->workFolderPath();
}

bool DownloadEngine::checkFreeSpace(const QUuid& id, qint64 chunkBytes)
{
    std::optional<QString> shortage;
    // False means that the download has already failed and its folder is being cleared, so the
    // caller just has to stop.
    if (hasRoomFor(id, chunkBytes, &shortage))
        return true;
    failForSpace(id, *shortage);
    return false;
}

bool DownloadEngine::hasRoomForMore(const QUuid& id, qint64 bytes, qint64 received, std::optional<QString>* shortage)
{
    const DownloadItem* item = find(id);
    if (!item || !m_folder())
        return true;
    qint64 coming = bytes;
    for (const qint64 rest : std::as_const(runtime(id).bytesComing))
        coming += rest;
    // Stream bytes are stored twice, as segment and in the merged file. With 20 MB still coming
    // for others and 10 MB announced here, a stream needs 60 MB and a direct download 30 MB.
    // `received` adds the merged copy of bytes that are already on disk as a segment.
    const qint64 needed = item->isHLS() ? 2 * coming + received : coming;
    const std::optional<qint64> available = DownloadWorkFolder::freeBytes(*m_folder());
    // When the free space cannot be read the download goes on; a disk that is really full then
    // shows up as a write error.
    if (!available || *available >= needed)
        return true;
    *shortage = DownloadTexts::notEnoughSpace(*m_folder(), needed, *available);
    return false;
}

void DownloadEngine::failForSpace(const QUuid& id, const QString& text)
{
    // Failing first stops the transfers that write into the folder. Removing it gives the space
    // back, at the price that a retry fetches every chunk again.
    fail(id, text);
    removeWorkFolder(id);
}

bool DownloadEngine::hasRoomFor(const QUuid& id, qint64 chunkBytes, std::optional<QString>* shortage)
{
    DownloadItem* item = find(id);
    if (!item || !m_folder())
        return true;
    DownloadRun& rt = runtime(id);
    // Set whatever the result, so the estimate for the whole download is made once per run and not
    // for each segment.
    rt.spaceChecked = true;
    // What is known: each byte range's length, and one segment's size for the others (the
    // whole file for a direct download). The segments stay until the end, beside the merged
    // file that grows from them.
    qint64 total = 0;
    qint64 kept = 0;
    for (const DownloadChunk& chunk : std::as_const(item->chunks)) {
        total += chunk.byteRange ? chunk.byteRange->length : chunkBytes;
        kept += chunk.status == DownloadChunk::Status::completed ? chunk.bytes : 0;
    }
    // Ten segments of 4 MB with two completed leave 32 MB to fetch, plus 40 MB for the merged
    // file: 72 MB. The max keeps the first part from going below zero when completed segments were
    // larger than the estimate.
    const qint64 needed = std::max<qint64>(0, total - kept) + (item->isHLS() ? total : 0);
    const std::optional<qint64> available = DownloadWorkFolder::freeBytes(*m_folder());
    if (!available || *available >= needed)
        return true;
    *shortage = DownloadTexts::notEnoughSpace(*m_folder(), needed, *available);
    return false;
}

QCoro::Task<> DownloadEngine::runDownload(QUuid id)
{
    QPointer<DownloadEngine> self(this);
    const quint64 generation = runtime(id).generation;
    DownloadItem* item = find(id);
    if (!item)
        co_return;

    // Keys first, each once per download.
    const QStringList keyURLs = runtime(id).missingKeys(item->chunks);
    const std::optional<WebPlaybackContext> context = item->context;
    // Keys are fetched one after another, and schedule passes this download over until keysReady
    // is set. Keys stored by an earlier run are not asked for again.
    for (const QString& keyURL : std::as_const(keyURLs)) {
        auto cancellation = std::make_shared<WebContextFetch::Cancellation>();
        runtime(id).preparation = cancellation;
        // StrictMode makes QUrl reject a malformed address instead of repairing it into a
        // different one.
        const auto key = co_await DownloadPlan::fetchKey(*m_network, QUrl(keyURL, QUrl::StrictMode), context, cancellation);
        if (!self || !stillCurrent(id, generation))
            co_return;
        runtime(id).preparation.reset();
        if (const auto* text = std::get_if<QString>(&key)) {
            fail(id, *text);
            co_return;
        }
        runtime(id).keys.insert(keyURL, std::get<QByteArray>(key));
    }
    runtime(id).keysReady = true;
    schedule();
}

void DownloadEngine::schedule()
{
    // Slots are filled in list order, so an earlier download takes what it can before a later one
    // gets any. Calling this too often does no harm: it starts nothing when no slot or pending
    // chunk is left.
    for (DownloadItem& item : m_downloads) {
        if (item.status != DownloadItem::DownloadStatus::downloading)
            continue;
        DownloadRun& rt = runtime(item.id);
        if (!rt.keysReady)
            continue;
        // Chunks start in order, so the pending ones follow the cursor.
        const qint64 n = item.chunks.size();
        qint64& cursor = rt.firstPending;
        // Moving the cursor past started chunks spares long playlists a scan from the beginning at
        // every call.
        while (cursor < n && item.chunks.at(cursor).status != DownloadChunk::Status::pending)
            ++cursor;
        for (qint64 i = cursor; i < n; ++i) {
            DownloadChunk& chunk = item.chunks[i];
            if (chunk.status != DownloadChunk::Status::pending)
                continue;
            // The limit is read each time, so a change applies to the next segment started.
            if (m_runningChunks >= m_chunkLimit())
                return;
            // This bound concerns one download alone, so `break` leaves its loop and lets the next
            // download use the remaining slots.
            if (!rt.segmentArrived && rt.transfers.size() >= kSegmentsBeforeFirstAnswer)
                break;
            // Marked before the call, because runChunk runs at once up to its first suspension and
            // may call schedule again from inside; a chunk still pending would be started twice.
            // The index passed on must equal the chunk's position in the list.
            chunk.status = DownloadChunk::Status::downloading;
            runChunk(item.id, chunk.index, rt.generation);
        }
        const bool allDone = item.completedChunks == n;
        // Completed chunks are counted after their files are written, so nothing is outstanding
        // here. `finishing` keeps later passes from starting a second finish.
        if (allDone && rt.transfers.isEmpty() && !rt.finishing) {
            rt.finishing = true;
            finish(item.id);
        }
    }
}

QCoro::Task<> DownloadEngine::runChunk(QUuid id, qint64 chunkIndex, quint64 generation)
{
    QPointer<DownloadEngine> self(this);
    // Counted before anything can suspend, so the scheduler's next look at the limit already
    // includes this transfer.
    ++m_runningChunks;
    m_peakRunningChunks = std::max(m_peakRunningChunks, m_runningChunks);
    auto cancellation = std::make_shared<WebContextFetch::Cancellation>();
    runtime(id).transfers.insert(chunkIndex, cancellation);
    // The manager with fewer transfers is used, and slot 0 on a tie. The load is counted for as
    // long as the slot is held, so the two stay about even.
    const int network = m_segmentNetworkLoad[1] < m_segmentNetworkLoad[0] ? 1 : 0;
    ++m_segmentNetworkLoad[network];

    // Leaves the slot and lets the scheduler start the next segment, whatever the outcome.
    const auto release = [this, id, chunkIndex, cancellation, network] {
        --m_runningChunks;
        --m_segmentNetworkLoad[network];
        const auto it = m_runtimes.find(id);
        // The run may have been restarted with a new transfer under the same index. Comparing the
        // cancellation object makes an old coroutine remove its own entry and not the new one.
        if (it != m_runtimes.end() && (*it)->transfers.value(chunkIndex) == cancellation)
            (*it)->transfers.remove(chunkIndex);
    };

    QString failureText;
    for (int attempt = 0; attempt < kTriesPerChunk; ++attempt) {
        if (attempt > 0) {
            // Attempts 1 and 2 use delays 0 and 1. The slot stays occupied during the wait, so a
            // failing server is not given extra requests in the meantime.
            co_await QCoro::sleepFor(m_retryDelays[std::min(attempt - 1, 1)]);
            if (!self)
                co_return;
            // The slot count belongs to the engine and not to the run, so even an outdated
            // coroutine has to give its slot back.
            if (!stillCurrent(id, generation) || cancellation->isCancelled()) {
                release();
                schedule();
                co_return;
            }
        }
        DownloadItem* item = find(id);
        const QString folder = workFolder(id);
        DownloadChunk* chunk = item ? &item->chunks[chunkIndex] : nullptr;
        if (!chunk || folder.isEmpty()) {
            release();
            co_return;
        }
        chunk->attempts = attempt + 1;
        // Bytes of an earlier try are taken back before counting starts again: with 10 MB in total
        // and 3 MB from the failed try, the total returns to 7 MB.
        item->downloadedBytes -= chunk->bytes;
        chunk->bytes = 0;
        // The number is padded to six digits, so chunk 42 is stored as chunk_000042.
        chunk->filePath = folder + QStringLiteral("/chunk_") + QString::number(chunkIndex).rightJustified(6, QLatin1Char('0'));
        // A server that ignores Range sends the whole resource for each range: after its first
        // such answer, the resource is fetched once and the ranges are cut from that copy.
        const std::shared_ptr<DownloadRun::WholeCopy> copy
            = chunk->byteRange ? runtime(id).wholeCopies.value(chunk->url) : nullptr;
        // The copy is known but not filled yet. This transfer fills it, or waits for the one that
        // does, and then cuts its own range from it.
        if (copy && !copy->ready) {
            QCoro::Task<std::optional<CopyFailure>> filling
                = fillWholeCopy(id, chunkIndex, generation, copy, cancellation, network);
            const std::optional<CopyFailure> copyFailure = co_await std::move(filling);
            if (!self)
                co_return;
            if (!stillCurrent(id, generation) || cancellation->isCancelled()) {
                release();
                schedule();
                co_return;
            }
            // Another try would not free any space, so this ends the download at once, while the
            // other copy failures use up one of the tries.
            if (copyFailure && copyFailure->outOfSpace) {
                release();
                failForSpace(id, copyFailure->text);
                schedule();
                co_return;
            }
            if (copyFailure) {
                failureText = copyFailure->text;
                continue;
            }
            // The wait above may have moved the items, so both pointers are fetched again.
            item = find(id);
            chunk = &item->chunks[chunkIndex];
        }

        SegmentFetch::Target target;
        target.url = chunk->url;
        target.range = chunk->byteRange;
        target.context = item->context;
        target.expectation.mediaSegment = item->isHLS();
        // An init section is never held to whole packets. For the other chunks the container is
        // the playlist's guess, which the receiver may still correct from the first bytes.
        target.expectation.transportStream = item->isHLS() && !chunk->isInit
            && runtime(id).containers[chunk->track] == SegmentMerger::Container::transportStream;
        target.expectation.plain = !chunk->encryption;
        target.expectation.range = chunk->byteRange;
        // With a largest segment of 20 MB the bound is 160 MB; before any segment has completed it
        // is the 64 MiB minimum. A direct download keeps the default, which sets no bound.
        if (item->isHLS())
            target.expectation.maxUnannouncedBytes
                = std::max(kUnannouncedGrowth * runtime(id).largestSegment, kMinimumUnannouncedCap);
        target.timeout = m_segmentTimeout;
        target.deadlineBase = m_segmentDeadlineBase;
        target.deadlineBytesPerSecond = m_segmentDeadlineRate;
        target.cancellation = cancellation;
        const std::shared_ptr<SegmentFetch> fetch = SegmentFetch::open(std::move(target), chunk->filePath, &failureText);
        // A file that cannot be opened is a local problem, so the remaining tries are skipped.
        if (!fetch)
            break;
        // The callbacks run inside the transfer, where failing the download would pull it down
        // around them. They leave the text here and stop, and the code after the co_await acts on
        // it.
        auto noSpace = std::make_shared<std::optional<QString>>();
        QPointer<DownloadEngine> sinkOwner(this);
        // A segment of the picture tells the size of the others (an init section or the sound would not).
        const bool measures = !chunk->isInit && chunk->track == 0;
        // Tells the space check whether received bytes will be written a second time, into the
        // merged file.
        const bool copied = item->isHLS();
        auto announced = std::make_shared<bool>(false);
        SegmentFetch::HeadCheck headCheck = [this, sinkOwner, noSpace, id, chunkIndex, generation, measures,
                                             announced](std::optional<qint64> length) {
            // An outdated run is let through, since its result is discarded after the transfer
            // anyway. An answer without a length is checked while it grows instead.
            if (!sinkOwner || !stillCurrent(id, generation) || !length)
                return true;
            // The first length of this run tells how much room the download needs; every
            // length must fit beside what the others in flight announced.
            if (measures && !runtime(id).spaceChecked && !hasRoomFor(id, *length, noSpace.get()))
                return false;
            if (!hasRoomForMore(id, *length, 0, noSpace.get()))
                return false;
            // Reserves the announced bytes, so that other transfers count them as still to come.
            // The piece counter below lowers the figure as they arrive.
            runtime(id).bytesComing.insert(chunkIndex, *length);
            *announced = true;
            return true;
        };
        // The fetch is held weakly, so this callback does not keep alive the object it is handed
        // to.
        SegmentFetch::PieceCount counted = [this, sinkOwner, id, chunkIndex, generation, announced, noSpace, copied,
                                            stopper = std::weak_ptr<SegmentFetch>(fetch)](qint64 bytes) {
            if (!sinkOwner || !stillCurrent(id, generation))
                return false;
            DownloadRun& rt = runtime(id);
            const auto coming = rt.bytesComing.find(chunkIndex);
            if (*announced && coming != rt.bytesComing.end()) {
                *coming = std::max<qint64>(0, *coming - bytes);
            } else if (const auto running = stopper.lock()) {
                // Without a length, the free space is checked as the body grows.
                const qint64 before = find(id) ? find(id)->chunks[chunkIndex].bytes : 0;
                // The division finds the piece that crosses a 1 MiB step: from 900 KiB, 200 KiB
                // more moves the quotient from 0 to 1 and triggers a check, while 100 KiB would
                // not.
                if ((before + bytes) / kSpaceCheckStep != before / kSpaceCheckStep
                    && !hasRoomForMore(id, kSpaceCheckStep + running->file()->backlog(), copied ? before + bytes : 0,
                                       noSpace.get()))
                    running->stop();
            }
            if (DownloadItem* owner = find(id)) {
                owner->chunks[chunkIndex].bytes += bytes;
                owner->downloadedBytes += bytes;
                notifyProgress(id);
            }
            return true;
        };
        // (The task is named, not a temporary inside the co_await, as GCC 12 wants.)
        QCoro::Task<WebContextFetch::Result> transfer
            = copy ? fetch->cutFrom(copy->path, std::move(counted))
                   : fetch->run(*m_segmentNetworks[network], std::move(headCheck), std::move(counted));
        const WebContextFetch::Result result = co_await std::move(transfer);
        if (!self)
            co_return;
        // Whatever was still reserved is dropped after each try, or a broken transfer would make
        // the others appear short of space.
        if (const auto it = m_runtimes.find(id); it != m_runtimes.end())
            (*it)->bytesComing.remove(chunkIndex);
        if (!stillCurrent(id, generation) || cancellation->isCancelled()) {
            release();
            schedule();
            co_return;
        }
        item = find(id);
        chunk = &item->chunks[chunkIndex];
        // Looked at before the verdict, because a transfer stopped for lack of space would
        // otherwise pass for an ordinary failed try and be repeated.
        if (*noSpace) {
            release();
            failForSpace(id, **noSpace);
            schedule();
            co_return;
        }
        // Only the entry is made here, not yet ready: this chunk keeps the range it has just cut,
        // and the next one that needs the address fills the copy.
        if (!copy && chunk->byteRange && fetch->answeredWhole() && !runtime(id).wholeCopies.contains(chunk->url)) {
            auto whole = std::make_shared<DownloadRun::WholeCopy>();
            whole->path = folder + QStringLiteral("/whole_") + QString::number(chunkIndex).rightJustified(6, QLatin1Char('0'));
            runtime(id).wholeCopies.insert(chunk->url, whole);
        }
        const SegmentFetch::Verdict verdict = fetch->verdict(result);
        if (verdict.kind == SegmentFetch::Verdict::Kind::writeFailed) {
            failureText = verdict.failure;
            // A full disk also gives up the work folder to free space. Other write errors leave
            // the loop and keep the completed chunks for a later retry.
            if (fetch->file()->outOfSpace() && m_folder()) {
                release();
                failForSpace(id, DownloadTexts::outOfSpace(*m_folder(), fetch->file()->error()));
                schedule();
                co_return;
            }
            break;
        }
        // A failed try goes round the loop again. The next branch covers a first picture segment
        // that came without a length: its received size now serves as the estimate for the whole
        // download.
        if (verdict.kind == SegmentFetch::Verdict::Kind::failedTry) {
            failureText = verdict.failure;
        } else if (!chunk->isInit && chunk->track == 0 && !runtime(id).spaceChecked && !checkFreeSpace(id, chunk->bytes)) {
            release();
            schedule();
            co_return;
        } else {
            // The transfer is over: the next segment starts while this one's last bytes are
            // still being written.
            runtime(id).segmentArrived = true;
            // The slot is given back here, so the paths below must not release it again. The chunk
            // still counts as incomplete until its file is written, which keeps finish from
            // starting early.
            release();
            schedule();
            QFuture<void> written = fetch->file()->written();
            co_await written;
            if (!self || !stillCurrent(id, generation))
                co_return;
            item = find(id);
            chunk = &item->chunks[chunkIndex];
            // A write error may surface only now. The chunk is marked failed before the download
            // is, because fail resets just the chunks that are still downloading.
            if (fetch->file()->failed()) {
                chunk->status = DownloadChunk::Status::failed;
                if (fetch->file()->outOfSpace() && m_folder())
                    failForSpace(id, DownloadTexts::outOfSpace(*m_folder(), fetch->file()->error()));
                else
                    fail(id, LocalizedText::fileWriteFailed(fetch->file()->error()));
                schedule();
                co_return;
            }
            chunk->status = DownloadChunk::Status::completed;
            // Init sections are left out, as they say nothing about how large a media segment may
            // become.
            if (!chunk->isInit)
                runtime(id).largestSegment = std::max(runtime(id).largestSegment, chunk->bytes);
            ++item->completedChunks;
            if (item->chunks.size() == 1) {
                item->totalBytes = chunk->bytes;
            } else {
                // An estimate from the segments so far; exact once all are in.
                const qint64 done = item->completedChunkCount();
                // With 12 MB received and 3 of 10 chunks done, the estimate is 40 MB. Bytes of
                // unfinished chunks are in the 12 MB too, so it can run high until the end.
                item->totalBytes = done > 0 ? item->downloadedBytes * item->chunks.size() / done : 0;
            }
            notify(id);
            // After the last chunk this call starts finish, which for a stream enters assemble
            // itself; the call below then finds the worker busy and returns.
            schedule();
            assemble(id);
            co_return;
        }
    }

    // Out of tries (or a local write failure, which another try would not mend).
    release();
    DownloadItem* item = find(id);
    if (item) {
        // Set before fail, which would otherwise turn the chunk back to pending and hide which one
        // ended the download.
        item->chunks[chunkIndex].status = DownloadChunk::Status::failed;
        fail(id, failureText);
    }
    schedule();
}

QCoro::Task<std::optional<DownloadEngine::CopyFailure>> DownloadEngine::fillWholeCopy(
    QUuid id, qint64 chunkIndex, quint64 generation, std::shared_ptr<DownloadRun::WholeCopy> copy,
    std::shared_ptr<WebContextFetch::Cancellation> cancellation, int network)
{
    QPointer<DownloadEngine> self(this);
    // Several ranges of one resource may need the copy at once. One fetches it and the others
    // poll, watching for the end of their own run as well.
    while (copy->fetching) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (!self || !stillCurrent(id, generation) || cancellation->isCancelled())
            co_return std::nullopt;  // the caller sees the run is over
    }
    // If the transfer waited for has failed, the copy is still not ready, and this chunk goes on
    // to fetch it itself.
    if (copy->ready)
        co_return std::nullopt;
    const DownloadItem* item = find(id);
    const DownloadChunk& chunk = item->chunks.at(chunkIndex);
    SegmentFetch::Target target;
    target.url = chunk.url;
    // Only as far as the last range of it: the rest of an answer (endless, or without a length)
    // would fill the disk for nothing.
    qint64 end = 0;
    // Ranges of 500 bytes at 0 and 700 bytes at 500 give an end of 1200, so the copy covers every
    // range of this address.
    for (const DownloadChunk& other : item->chunks) {
        if (other.byteRange && other.url == chunk.url)
            end = std::max(end, other.byteRange->offset + other.byteRange->length);
    }
    target.range = ByteRange{end, 0};
    target.expectation.range = target.range;
    target.context = item->context;
    target.expectation.mediaSegment = true;
    target.expectation.transportStream
        = !chunk.isInit && runtime(id).containers[chunk.track] == SegmentMerger::Container::transportStream;
    target.expectation.plain = !chunk.encryption;
    target.timeout = m_segmentTimeout;
    target.deadlineBase = m_segmentDeadlineBase;
    target.deadlineBytesPerSecond = m_segmentDeadlineRate;
    target.cancellation = cancellation;
    QString openFailure;
    const std::shared_ptr<SegmentFetch> fetch = SegmentFetch::open(std::move(target), copy->path, &openFailure);
    if (!fetch)
        co_return CopyFailure{openFailure};
    // Nothing suspends between the test of this flag and here, so two chunks cannot both start.
    // Each way out below clears it, or the waiting chunks would poll on.
    copy->fetching = true;
    auto noSpace = std::make_shared<std::optional<QString>>();
    QPointer<DownloadEngine> sinkOwner(this);
    SegmentFetch::HeadCheck headCheck = [this, sinkOwner, noSpace, id, generation](std::optional<qint64> length) {
        return !sinkOwner || !stillCurrent(id, generation) || !length || hasRoomForMore(id, *length, 0, noSpace.get());
    };
    // Progress counts each range as it is cut from the copy.
    SegmentFetch::PieceCount uncounted = [](qint64) { return true; };
    QCoro::Task<WebContextFetch::Result> transfer
        = fetch->run(*m_segmentNetworks[network], std::move(headCheck), std::move(uncounted));
    const WebContextFetch::Result result = co_await std::move(transfer);
    if (!self || !stillCurrent(id, generation)) {
        copy->fetching = false;
        co_return std::nullopt;
    }
    const SegmentFetch::Verdict verdict = fetch->verdict(result);
    // Only a whole answer is worth waiting for; the bytes of a failed try are not used.
    if (verdict.kind == SegmentFetch::Verdict::Kind::whole) {
        QFuture<void> written = fetch->file()->written();
        co_await written;
    }
    copy->fetching = false;
    if (!self || !stillCurrent(id, generation))
        co_return std::nullopt;
    // Lack of space comes first and is flagged, since the caller ends the download for it and
    // merely tries again for the other failures.
    if (*noSpace)
        co_return CopyFailure{**noSpace, true};
    if (fetch->file()->outOfSpace() && m_folder())
        co_return CopyFailure{DownloadTexts::outOfSpace(*m_folder(), fetch->file()->error()), true};
    if (fetch->file()->failed())
        co_return CopyFailure{LocalizedText::fileWriteFailed(fetch->file()->error())};
    if (verdict.kind != SegmentFetch::Verdict::Kind::whole)
        co_return CopyFailure{verdict.failure};
    // Set only once the file is fully written, because the other chunks read their ranges from it
    // on the strength of this flag.
    copy->ready = true;
    co_return std::nullopt;
}

void DownloadEngine::assemble(const QUuid& id)
{
    DownloadItem* item = find(id);
    // Both states are valid: segments are joined during the download, and finish calls this again
    // under `merging` for the last part.
    if (!item || !item->isHLS()
        || (item->status != DownloadItem::DownloadStatus::downloading && item->status != DownloadItem::DownloadStatus::merging))
        return;
    DownloadRun& rt = runtime(id);
    if (rt.assembly->busy)
        return;  // its worker comes back here when done
    if (!m_folder()) {
        if (rt.finishing)
            fail(id, DownloadTexts::noFolder());
        return;
    }
    if (rt.assembly->writers[0] && rt.assembly->folder != *m_folder())
        rt.resetAssembly();  // the folder changed: the files are made again there
    // Taken after the possible reset above, which can replace the run's assembly.
    DownloadAssembly& assembly = *rt.assembly;
    qint64 end = assembly.joined;
    // Only an unbroken row can be joined. With chunks 0 to 3 and 5 completed, `end` is 4, and
    // chunk 5 waits until 4 has arrived.
    while (end < item->chunks.size() && item->chunks.at(end).status == DownloadChunk::Status::completed)
        ++end;
    const bool last = rt.finishing && end == item->chunks.size();
    // The last call goes on even without new chunks, since the files still have to be closed and
    // named.
    if (end == assembly.joined && !last)
        return;
    // The writers are made when the first chunk is ready to join, so a download that fails before
    // that leaves no hidden file in the folder.
    if (!assembly.writers[0]) {
        assembly.folder = *m_folder();
        const bool separateSound = !item->chunks.isEmpty() && item->chunks.last().track == 1;
        for (int track = 0; track < (separateSound ? 2 : 1); ++track) {
            assembly.containers[track] = rt.containers[track];
            assembly.writers[track] = std::make_shared<SegmentMerger::Writer>(DownloadFileName::temporaryPath(assembly.folder),
                                                                              rt.containers[track]);
            if (const auto failure = assembly.writers[track]->open()) {
                fail(id, DownloadTexts::mergeFailure(*failure, rt.containers[track]));
                return;
            }
        }
    }
    QList<DownloadAssembly::Job> jobs = rt.jobsUpTo(item->chunks, end);
    // Set before the worker starts and cleared when it returns, so one worker at a time uses the
    // writers, which keep their place in the file between calls.
    assembly.busy = true;
    appendSegments(id, rt.assembly, std::move(jobs), end,
                   last ? std::optional<QString>(DownloadFileName::safeBaseName(item->title)) : std::nullopt);
}

QCoro::Task<> DownloadEngine::appendSegments(QUuid id, std::shared_ptr<DownloadAssembly> assembly,
                                                       QList<DownloadAssembly::Job> jobs, qint64 end,
                                                       std::optional<QString> finalBaseName)
{
    QPointer<DownloadEngine> self(this);
    // Off the main thread: reading, decrypting and writing every byte of the download.
    // (Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.)
    auto work = [video = assembly->writers[0], audio = assembly->writers[1], folder = assembly->folder, jobs,
                 finalBaseName]() { return DownloadAssembly::append(video, audio, jobs, folder, finalBaseName); };
    // The lambda owns shared pointers to the writers and copies of the rest, so the worker can go
    // on even if the run or the engine disappears.
    QFuture<DownloadAssembly::Outcome> future = QtConcurrent::run(std::move(work));
    const DownloadAssembly::Outcome done = co_await future;
    // Cleared before `self` is tested; the coroutine holds the assembly itself, so this does not
    // depend on the engine.
    assembly->busy = false;
    if (!self)
        co_return;
    const auto it = m_runtimes.constFind(id);
    // The assembly's identity is compared instead of the generation, because a result is wanted
    // exactly as long as its files still belong to the run.
    if (it == m_runtimes.cend() || (*it)->assembly != assembly) {
        // Cancelled, failed, restarted or removed meanwhile: the file is not wanted.
        if (!done.savedPath.isEmpty())
            QFile::remove(done.savedPath);
        co_return;
    }
    if (done.failure) {
        if (done.failure->kind == SegmentMerger::Failure::Kind::writeFailed && isOutOfSpace(done.failure->error))
            failForSpace(id, DownloadTexts::outOfSpace(assembly->folder, done.failure->detail));
        else
            fail(id, DownloadTexts::mergeFailure(*done.failure, done.container));
        co_return;
    }
    if (done.joinFailure) {
        fail(id, DownloadTexts::joinFailure(*done.joinFailure));
        co_return;
    }
    if (done.sectionFailure) {
        // Named as its playlist numbers it: the init sections and the other track left out.
        qint64 number = 0;
        // For the chunks init, segment, segment, init, segment, a failure at index 4 is reported
        // as segment 3: the failed one is counted and the init sections are not.
        if (const DownloadItem* item = find(id); item && done.sectionFailure->segmentIndex >= 0) {
            const DownloadChunk& at = item->chunks.at(done.sectionFailure->segmentIndex);
            for (qint64 i = 0; i <= at.index; ++i)
                number += !item->chunks.at(i).isInit && item->chunks.at(i).track == at.track;
        }
        fail(id, DownloadTexts::sectionFailure(*done.sectionFailure, number));
        co_return;
    }
    // Moved forward only after success, so the next call begins with the first chunk that is not
    // yet in the files.
    assembly->joined = end;
    if (!done.savedPath.isEmpty()) {
        runtime(id).finishing = false;
        complete(id, done.savedPath);
        co_return;
    }
    assemble(id);  // more may have arrived meanwhile
}

void DownloadEngine::complete(const QUuid& id, const QString& savedPath)
{
    DownloadItem* finished = find(id);
    finished->status = DownloadItem::DownloadStatus::completed;
    finished->saveURL = QUrl::fromLocalFile(savedPath);
    // The size is read from the saved file, since joining or rewriting can make it differ from the
    // sum of the segments. Both counters take it, so the row shows a full bar.
    finished->totalBytes = QFileInfo(savedPath).size();
    finished->downloadedBytes = finished->totalBytes;
    // Unlinking a few hundred segment files takes a while; the download is done without that.
    removeWorkFolder(id, WorkFolderRemoval::inBackground);
    notify(id);
}

QCoro::Task<> DownloadEngine::finish(QUuid id)
{
    QPointer<DownloadEngine> self(this);
    DownloadItem* item = find(id);
    // The folder setting can be cleared while the download runs. If the item itself is missing,
    // fail finds nothing and returns.
    if (!item || !m_folder()) {
        fail(id, DownloadTexts::noFolder());
        co_return;
    }
    const quint64 generation = runtime(id).generation;
    item->status = DownloadItem::DownloadStatus::merging;
    notify(id);
    if (item->isHLS()) {
        // What the worker has not joined yet, then the name.
        assemble(id);
        co_return;
    }

    // A direct download is one file: moved into place, not read through.
    const QString folder = *m_folder();
    // These values are copied here because the worker must not read the item, which the main
    // thread may change or remove meanwhile.
    const QString extension = DownloadFileName::extensionFor(item->mediaType);
    const QString baseName = DownloadFileName::safeBaseName(item->title);
    const QString source = item->chunks.first().filePath;
    const qint64 expectedBytes = item->chunks.first().bytes;
    // The work folder is inside the download folder unless the folder changed meanwhile.
    const bool sameFolder = source.startsWith(DownloadWorkFolder::rootPath(folder) + QLatin1Char('/'));
    // (Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.)
    auto work = [source, expectedBytes, folder, baseName, extension, sameFolder] {
        return DownloadAssembly::placeFile(source, expectedBytes, folder, baseName, extension, sameFolder);
    };
    QFuture<DownloadAssembly::Outcome> future = QtConcurrent::run(std::move(work));
    const DownloadAssembly::Outcome done = co_await future;
    if (!self)
        co_return;
    // Nothing can stop the worker once it moves or copies the file, so a cancel during that time
    // is honoured here by deleting the result.
    if (!stillCurrent(id, generation)) {
        // Cancelled or removed during the copy: the finished file is not wanted.
        if (!done.savedPath.isEmpty())
            QFile::remove(done.savedPath);
        co_return;
    }
    // Cleared on success and failure alike, so that a retry can reach finish again.
    runtime(id).finishing = false;
    if (done.failure) {
        fail(id, DownloadTexts::mergeFailure(*done.failure, SegmentMerger::Container::unknown));
        co_return;
    }
    complete(id, done.savedPath);
}

void DownloadEngine::cancelDownload(const QUuid& id)
{
    DownloadItem* item = find(id);
    if (!item || item->status == DownloadItem::DownloadStatus::completed
        || item->status == DownloadItem::DownloadStatus::cancelled)
        return;
    DownloadRun& rt = runtime(id);
    // Coroutines woken by the stop see the new number and only give back their slots.
    ++rt.generation;
    rt.stopRequests();
    rt.finishing = false;
    rt.keysReady = false;
    rt.resetAssembly();
    // The chunk files go with the folder, which is why every chunk below, completed ones included,
    // returns to pending with no bytes.
    removeWorkFolder(id);
    for (DownloadChunk& chunk : item->chunks) {
        chunk.status = DownloadChunk::Status::pending;
        chunk.bytes = 0;
        chunk.attempts = 0;
        chunk.filePath.clear();
    }
    item->completedChunks = 0;
    rt.firstPending = 0;
    item->downloadedBytes = 0;
    item->status = DownloadItem::DownloadStatus::cancelled;
    notify(id);
    // The stopped transfers free slots that other downloads can use.
    schedule();
}

void DownloadEngine::retryDownload(const QUuid& id)
{
    DownloadItem* item = find(id);
    if (!item || (item->status != DownloadItem::DownloadStatus::failed && item->status != DownloadItem::DownloadStatus::cancelled))
        return;
    if (!item->chunks.isEmpty() && !m_folder()) {
        // Nothing can go on without a folder: the failure stays as it is, and the row says why.
        notify(id);
        return;
    }
    DownloadRun& rt = runtime(id);
    // Raised once more, so that nothing left from the earlier run can pass for the new one.
    ++rt.generation;
    item->errorText.clear();
    // An empty list means that planning did not get to its end, so the playlists are loaded again.
    if (item->chunks.isEmpty()) {
        prepare(id);
        return;
    }
    for (DownloadChunk& chunk : item->chunks) {
        // Completed chunks are kept. The byte counts of the others stay too, since runChunk
        // subtracts them when it starts its next try.
        if (chunk.status != DownloadChunk::Status::completed) {
            chunk.status = DownloadChunk::Status::pending;
            chunk.attempts = 0;
        }
    }
    // A cancelled download lost its files: everything is fetched again.
    if (!rt.work) {
        for (DownloadChunk& chunk : item->chunks) {
            chunk.status = DownloadChunk::Status::pending;
            chunk.bytes = 0;
        }
        item->completedChunks = 0;
        item->downloadedBytes = 0;
    }
    item->status = DownloadItem::DownloadStatus::pending;
    // When nothing could be started, the row still has to show its new state and the cleared
    // error.
    if (!startDownload(id))
        notify(id);
}

