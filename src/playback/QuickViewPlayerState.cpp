/*
 * Plays one media address at a time and, when its item fails, tries once to play the address as an
 * HLS playlist. Loading goes through stop(), which raises the load generation, cancels a running
 * fetch and drops the temporary playlist. A failed item starts a coroutine that probes the first
 * bytes for a playlist header, fetches and rewrites the playlist, serves it locally and gives the
 * player a new item. These coroutines share the object's state with newer loads, so after each
 * await they check that the object still exists and that their generation is current before
 * touching anything.
 */
#include "playback/QuickViewPlayerState.h"

#include "platform/LocalPlaylistServer.h"
#include "platform/PlayerItem.h"
#include "platform/WebAddress.h"
#include "playback/HLSRecovery.h"
#include "playback/HLSRecoveryPlaylist.h"
#include "playback/MediaAssetHelpers.h"
#include "playback/WebContextFetch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QNetworkAccessManager>
#include <QStringDecoder>

#include <cmath>

namespace {

constexpr int tickIntervalMs = 250;
constexpr int probeTimeoutMs = 15000;
// Counted in bytes, not characters, so the window can end in the middle of a UTF-8 sequence.
constexpr int probeDecodedBytes = 256;

// Becomes null by itself when the application deletes the manager as its child, so the post
// routine never deletes it twice.
QPointer<QNetworkAccessManager> previewNetwork;

void deletePreviewNetwork()
{
    delete previewNetwork.data();
}

QNetworkAccessManager* sharedPreviewNetwork()
{
    if (!previewNetwork) {
        // Parented to the application so it goes before Qt's network stack is torn down, and
        // deleted before the application's other children for the reason NetworkSession::shared
        // gives: a probe still running at the end would leave its HTTP thread's objects behind.
        previewNetwork = new QNetworkAccessManager(QCoreApplication::instance());
        qAddPostRoutine(deletePreviewNetwork);
    }
    return previewNetwork;
}

// The bytes up to the start of a UTF-8 sequence that the cut at the end left incomplete.
QByteArray withoutCutTrailingCharacter(const QByteArray& bytes)
{
    // Walks back from the end to the last lead byte and compares the length it announces with the
    // bytes present. For a tail of E2 82, the lead is at back = 2 and announces 3 bytes, so both
    // are dropped; with E2 82 AC, 3 is not greater than 3 and nothing is cut.
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back for its lead
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? bytes.left(size - back) : bytes;
    }
    // Reached for empty input or when the last bytes are all continuation bytes. Those are
    // malformed rather than cut, so they stay in for the decoder to reject.
    return bytes;
}

std::optional<QString> decodeUTF8(const QByteArray& bytes)
{
    // Stateless: an incomplete sequence at the end is an error, not a character held back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion runs when it is assigned to the QString.
    // hasError() therefore has to be read after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

QuickViewPlayerState::QuickViewPlayerState(QObject* parent)
    : QuickViewPlayerState(MediaPlayer::Config{}, nullptr, parent)
{
}

// A null network selects the shared manager. A manager passed in is not owned here and has to
// outlive the fetches that use it.
QuickViewPlayerState::QuickViewPlayerState(const MediaPlayer::Config& config, QNetworkAccessManager* network,
                                           QObject* parent)
    : QObject(parent)
    , m_player(new MediaPlayer(config, this))
    , m_network(network ? network : sharedPreviewNetwork())
{
}

QuickViewPlayerState::~QuickViewPlayerState()
{
    // Cancels a running fetch and withdraws the served playlist while the members and the child
    // player still exist.
    stop();
}

// --- Operations ---------------------------------------------------------------------------------

void QuickViewPlayerState::load(const QUrl& url, const QString& title, const std::optional<WebPlaybackContext>& context)
{
    // Comes first so that recovery work of the previous load turns stale and the new address gets
    // its own recovery attempt.
    stop();
    if (m_mediaTitle != title) {
        m_mediaTitle = title;
        emit mediaTitleChanged();
    }
    if (m_mediaURL != url) {
        m_mediaURL = url;
        emit mediaURLChanged();
    }
    m_playbackContext = context;
    emit playbackContextChanged();

    auto item = PlayerItem::create(MediaAssetHelpers::makeAsset(url, context));
    // Connected before the player receives the item, so a status change raised during the
    // hand-over is not missed.
    observeStatus(item);
    m_player->replaceCurrentItem(item);
    startTimeObserver();
    m_player->play();
    setIsPlaying(true);
}

void QuickViewPlayerState::stop()
{
    // Raised before the cancellation, so a coroutine that resumes because of it already finds its
    // generation out of date.
    ++m_loadGeneration;
    if (m_fetchCancellation)
        m_fetchCancellation->cancel();
    m_player->pause();
    if (m_timeObserverToken) {
        m_player->removeTimeObserver(*m_timeObserverToken);
        m_timeObserverToken.reset();
    }
    // The outgoing item can no longer report a failure and start a recovery once this connection
    // is gone.
    QObject::disconnect(m_statusObservation);
    m_player->replaceCurrentItem(nullptr);
    setIsPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    setHasAttemptedHLSRecovery(false);
    // Done after the player has let go of the item that may still be reading the playlist.
    dropTemporaryPlaylist();
}

void QuickViewPlayerState::togglePlayPause()
{
    if (m_isPlaying)
        m_player->pause();
    else
        m_player->play();
    setIsPlaying(!m_isPlaying);
}

void QuickViewPlayerState::seek(double seconds)
{
    // Keeps the target within 0 and the duration: with a duration of 90, 120 becomes 90 and -5
    // becomes 0. While the duration is still unknown it is 0, so every seek lands at the start.
    const double clamped = std::isnan(seconds) ? 0.0 : std::max(0.0, std::min(seconds, m_duration));
    m_player->seek(clamped);
    setCurrentTime(clamped);
}

// --- Tick and item status -----------------------------------------------------------------------

void QuickViewPlayerState::startTimeObserver()
{
    // The observer belongs to the player, not to an item, so it carries on when recovery swaps the
    // item. The token is kept for stop() to remove it.
    m_timeObserverToken = m_player->addPeriodicTimeObserver(tickIntervalMs, this,
                                                            [this](double seconds) { handleTimeTick(seconds); });
}

void QuickViewPlayerState::handleTimeTick(double seconds)
{
    // During a seek the ticks are ignored, so the playing position does not overwrite the one
    // being chosen.
    if (m_isSeeking)
        return;
    setCurrentTime(std::isfinite(seconds) ? seconds : 0.0);
    const PlayerItem* item = m_player->currentItem();
    const std::optional<double> duration = item ? item->duration() : std::nullopt;
    // A missing or non-finite duration, as with an endless stream, is stored as 0.
    setDuration(duration && std::isfinite(*duration) ? *duration : 0.0);
}

void QuickViewPlayerState::observeStatus(const std::shared_ptr<PlayerItem>& item)
{
    // Only one item is observed at a time; without this, the item replaced by recovery could still
    // report.
    QObject::disconnect(m_statusObservation);
    // A raw pointer, because a shared one captured in the item's own connection would keep the
    // item alive.
    PlayerItem* observed = item.get();
    m_statusObservation = connect(observed, &PlayerItem::statusChanged, this, [this, observed](PlayerItem::Status status) {
        if (status == PlayerItem::Status::readyToPlay)
            handleItemReady(observed->duration());
        else if (status == PlayerItem::Status::failed)
            handleItemFailed();
    });
}

void QuickViewPlayerState::handleItemReady(std::optional<double> duration)
{
    setDuration(duration && std::isfinite(*duration) ? *duration : 0.0);
}

void QuickViewPlayerState::handleItemFailed()
{
    // Runs on by itself; it re-checks this state and its load after every await.
    attemptHLSRecovery();
}

// --- Recovery -----------------------------------------------------------------------------------

QCoro::Task<> QuickViewPlayerState::attemptHLSRecovery()
{
    const quint64 generation = m_loadGeneration;
    QPointer<QuickViewPlayerState> self(this);
    // A copy, since m_mediaURL may be replaced by another load while this coroutine is suspended.
    const std::optional<QUrl> url = m_mediaURL;
    if (!url || url->isLocalFile() || m_hasAttemptedHLSRecovery)
        co_return;
    // Set before the first await and cleared only by stop(). If the recovered item fails too, the
    // check above ends the second attempt, so there is no loop.
    setHasAttemptedHLSRecovery(true);
    // The player read such an address as a playlist already; and only web addresses are fetched.
    const QString extension = QFileInfo(url->path()).suffix().toLower();
    if (extension == QLatin1String("m3u8") || extension == QLatin1String("m3u") || !WebAddress::isWeb(*url)) {
        emit hlsRecoveryFinished(false);
        co_return;
    }

    const bool looksLikePlaylist = co_await probeForHLS(*url, generation);
    // The pointer is tested first because isCurrentLoad() needs a living object. A stale attempt
    // ends without hlsRecoveryFinished, which listeners could otherwise take for the result of the
    // newer load.
    if (!self || !isCurrentLoad(generation))
        co_return;
    if (!looksLikePlaylist) {
        emit hlsRecoveryFinished(false);
        co_return;
    }

    RecoveryAsset result = co_await makeRecoveryAsset(*url, generation);
    if (!self || !isCurrentLoad(generation))
        co_return;
    const MediaAsset* asset = std::get_if<MediaAsset>(&result);
    if (!asset) {
        emit hlsRecoveryFinished(false);
        co_return;
    }

    auto item = PlayerItem::create(*asset);
    // Replaces the connection to the failed item, so duration and failure now come from the
    // recovered one.
    observeStatus(item);
    m_player->replaceCurrentItem(item);
    m_player->play();
    setIsPlaying(true);
    emit hlsRecoveryFinished(true);
}

// The URL is taken by value, so the coroutine frame holds its own copy across the await.
QCoro::Task<bool> QuickViewPlayerState::probeForHLS(QUrl url, quint64 generation)
{
    const FetchResult result = co_await fetch(url, probeTimeoutMs, probeDecodedBytes, generation);
    if (!result.ok)
        co_return false;
    QByteArray head = result.body.left(probeDecodedBytes);
    // A character cut by the 256-byte window is not a decoding error of the body.
    if (result.body.size() > probeDecodedBytes)
        head = withoutCutTrailingCharacter(head);
    const std::optional<QString> text = decodeUTF8(head);
    co_return text && text->trimmed().startsWith(QLatin1String("#EXTM3U"));
}

QCoro::Task<QuickViewPlayerState::RecoveryAsset> QuickViewPlayerState::makeRecoveryAsset(QUrl url, quint64 generation)
{
    QPointer<QuickViewPlayerState> self(this);
    auto cancellation = std::make_shared<WebContextFetch::Cancellation>();
    // Stored where stop() can reach it, replacing the finished probe's cancellation; the two
    // fetches of a recovery run one after the other.
    m_fetchCancellation = cancellation;
    const HLSRecovery::FetchResult fetched
        = co_await HLSRecovery::fetchMediaPlaylist(*m_network, url, m_playbackContext, cancellation);
    if (!self || !isCurrentLoad(generation))
        co_return RecoveryFailure::stale;
    if (!fetched.playlist)
        co_return RecoveryFailure::fetchFailed;  // HLSRecovery::Failure says which way
    const QUrl playlistURL = fetched.playlist->url;
    // This and the next reference point into fetched, which lives in the coroutine frame until the
    // end.
    const HLSPlaylistScan& scan = fetched.playlist->scan;
    const QString& rewritten = fetched.playlist->rewritten;

    dropTemporaryPlaylist();
    const QUrl file = writeRecoveryPlaylist(rewritten);
    if (file.isEmpty())
        co_return RecoveryFailure::writeFailed;
    // Recorded before publishing, so that dropTemporaryPlaylist() can still remove the file if the
    // server returns no address.
    setTemporaryPlaylistURL(file);
    m_servedPlaylistURL = LocalPlaylistServer::shared().publish(file.toLocalFile());
    if (m_servedPlaylistURL.isEmpty())
        co_return RecoveryFailure::writeFailed;

    MediaAssetOptions options;
    options.isHLSPlaylist = true;
    if (m_playbackContext) {
        // The page's headers for the playlist last fetched, except Cookie: a fixed header would
        // go to every host; the cookies of the addresses the playlist names go as a list.
        QList<QPair<QByteArray, QByteArray>> fields;
        for (const auto& field : m_playbackContext->httpHeaders(playlistURL)) {
            // HTTP header names ignore case, so "cookie" has to be filtered out as well.
            if (field.first.compare("Cookie", Qt::CaseInsensitive) != 0)
                fields.append(field);
        }
        if (!fields.isEmpty())
            options.httpHeaderFields = fields;

        // Segments, keys and maps may sit on different hosts, so a cookie is kept if it matches at
        // least one of these addresses.
        QList<QUrl> requestURLs = scan.segmentURLs + scan.keyURLs + scan.mapURLs;
        HttpCookieList cookies;
        for (const HttpCookie& cookie : m_playbackContext->cookies) {
            for (const QUrl& request : requestURLs) {
                if (WebPlaybackContext::cookie(cookie, request)) {
                    cookies.append(cookie);
                    // One match is enough; going on would add the same cookie again for each
                    // further segment.
                    break;
                }
            }
        }
        // The player decides for each request which of them it carries (MediaRelay).
        if (!cookies.isEmpty())
            options.httpCookies = cookies;
    }
    co_return MediaAsset{m_servedPlaylistURL, options};
}

// A positive probeBytes asks for a short read with a range and a size cap; 0 sets neither. A stale
// load, a non-web address and a transport error all come back as a default result, which callers
// see as not ok.
QCoro::Task<QuickViewPlayerState::FetchResult> QuickViewPlayerState::fetch(QUrl url, int timeoutMs, int probeBytes,
                                                                         quint64 generation)
{
    QPointer<QuickViewPlayerState> self(this);
    if (!WebAddress::isWeb(url))
        co_return FetchResult{};
    WebContextFetch::Request request;
    request.url = url;
    request.context = m_playbackContext;
    request.timeout = std::chrono::milliseconds(timeoutMs);
    if (probeBytes > 0) {
        request.extraHeaders = {{"Range", "bytes=0-1023"}};
        // One byte past the window tells the probe whether the body went on beyond it; the rest
        // (a whole video when the range is ignored) is not read.
        request.maxBodyBytes = probeBytes + 1;
    }
    auto cancellation = std::make_shared<WebContextFetch::Cancellation>();
    request.cancellation = cancellation;
    m_fetchCancellation = cancellation;
    const WebContextFetch::Result result = co_await WebContextFetch::fetch(*m_network, std::move(request));
    if (!self || !isCurrentLoad(generation) || result.error)
        co_return FetchResult{};  // a stale load, or no answer at all
    co_return FetchResult{true, result.body};
}

// --- Temporary playlist -------------------------------------------------------------------------

void QuickViewPlayerState::dropTemporaryPlaylist()
{
    // The address is withdrawn before its file is removed, so the server does not offer a file
    // that is gone.
    if (!m_servedPlaylistURL.isEmpty()) {
        LocalPlaylistServer::shared().revoke(m_servedPlaylistURL);
        m_servedPlaylistURL.clear();
    }
    removeRecoveryPlaylist(m_temporaryPlaylistURL);
    setTemporaryPlaylistURL(std::nullopt);
}

// --- Properties ---------------------------------------------------------------------------------

void QuickViewPlayerState::setIsPlaying(bool value)
{
    if (m_isPlaying == value)
        return;
    m_isPlaying = value;
    emit isPlayingChanged();
}

void QuickViewPlayerState::setCurrentTime(double value)
{
    if (m_currentTime == value)
        return;
    m_currentTime = value;
    emit currentTimeChanged();
}

void QuickViewPlayerState::setDuration(double value)
{
    if (m_duration == value)
        return;
    m_duration = value;
    emit durationChanged();
}

void QuickViewPlayerState::setIsSeeking(bool value)
{
    if (m_isSeeking == value)
        return;
    m_isSeeking = value;
    emit isSeekingChanged();
}

void QuickViewPlayerState::setVolume(float value)
{
    // Passed on even when the stored value is the same, so the player is brought in line on every
    // call.
    m_player->setVolume(value);
    if (m_volume == value)
        return;
    m_volume = value;
    emit volumeChanged();
}

void QuickViewPlayerState::setIsMuted(bool value)
{
    // As with the volume, the player is told before the check for a change.
    m_player->setMuted(value);
    if (m_isMuted == value)
        return;
    m_isMuted = value;
    emit isMutedChanged();
}

void QuickViewPlayerState::setHasAttemptedHLSRecovery(bool value)
{
    if (m_hasAttemptedHLSRecovery == value)
        return;
    m_hasAttemptedHLSRecovery = value;
    emit hasAttemptedHLSRecoveryChanged();
}

void QuickViewPlayerState::setTemporaryPlaylistURL(const std::optional<QUrl>& value)
{
    // Two empty values compare equal, so repeated stops without a playlist emit nothing.
    if (m_temporaryPlaylistURL == value)
        return;
    m_temporaryPlaylistURL = value;
    emit temporaryPlaylistURLChanged();
}
