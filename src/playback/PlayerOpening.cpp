#include "playback/PlayerOpening.h"

#include "core/LocalizedText.h"
#include "core/MediaItem.h"
#include "core/PlaybackPositionManager.h"
#include "core/RecentFilesManager.h"
#include "platform/ErrorDescription.h"
#include "platform/FileBookmark.h"
#include "platform/LocalPlaylistServer.h"
#include "platform/MediaPlayer.h"
#include "platform/NetworkSession.h"
#include "platform/PlayerItem.h"
#include "platform/SignalWait.h"
#include "playback/AudioTrackDescriptions.h"
#include "playback/HLSRecovery.h"
#include "playback/HLSRecoveryPlaylist.h"
#include "playback/MediaAssetHelpers.h"
#include "playback/PlayerSubtitles.h"
#include "playback/PlayerViewModel.h"
#include "playback/WebPlaybackProbe.h"

#include <QFileInfo>
#include <QPointer>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;
using MediaLoadingState = PlayerViewModel::MediaLoadingState;
using WebPlaybackProbeResult = PlayerViewModel::WebPlaybackProbeResult;

namespace {

constexpr double kResumeThreshold = 3.0;
// How long the track information waits for a value the engine reports after the item is
// ready (a live stream never reports a duration, an audio file never a picture size).
constexpr auto kTrackValueWait = 1500ms;
// The status wait wakes up this often to notice that a newer opening replaced its item.
constexpr auto kStatusWaitSlice = 500ms;

// The last path component without its last extension ("Show.S01E02.mkv" gives "Show.S01E02");
// a name that only starts with a dot keeps it.
QString nameWithoutExtension(const QUrl& url) { return MediaItem::titleFor(url); }

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

PlatformError toPlatformError(const MediaError& error)
{
    PlatformError result;
    result.domain = error.domain;
    result.code = error.code;
    result.localizedDescription = error.description;
    if (error.underlying)
        result.userInfo.insert(PlatformError::underlyingErrorKey, QVariant::fromValue(toPlatformError(*error.underlying)));
    return result;
}

}  // namespace

PlayerOpening::PlayerOpening(PlayerViewModel& model) : m_model(model) {}

void PlayerOpening::openMedia(const QUrl& url, const std::optional<WebPlaybackContext>& context)
{
    const bool isFile = url.isLocalFile() || url.scheme() == QLatin1String("file");
    m_model.savePlaybackPosition();
    if (m_model.m_securityScopedURL) {
        FileBookmark::stopAccessing(*m_model.m_securityScopedURL);
        m_model.setSecurityScopedURL(std::nullopt);
    }
    m_model.clearABRepeat();
    m_model.setBookmarks({});
    m_model.setSubtitleTracks({});
    m_model.setIsTranscriptionVisible(false);
    m_model.setCurrentWebPlaybackContext(isFile ? std::nullopt : context);
    m_model.setLastWebPlaybackProbe(std::nullopt);
    m_model.setHasAttemptedPlaylistNormalizationRecovery(false);
    cancelWebPlaybackProbe();
    if (isFile && FileBookmark::startAccessing(url))
        m_model.setSecurityScopedURL(url);

    const quint64 generation = ++m_model.m_openingGeneration;
    m_model.m_suppressNextPositionSave = false;
    auto item = PlayerItem::create(MediaAssetHelpers::makeAsset(url, context));
    m_model.setMediaLoadingState(MediaLoadingState::loading());
    if (!isFile)
        startWebPlaybackProbe(url, context);
    observeItem(item);
    m_model.m_currentItem = item;
    m_model.m_player->replaceCurrentItem(item);
    m_model.setHasCurrentItem(true);
    m_model.m_player->setRate(m_model.m_playbackSpeed);
    m_model.m_player->play();
    m_model.setIsPlaying(true);
    m_model.setCurrentFileName(nameWithoutExtension(url));
    m_model.setCurrentMediaURL(url);
    if (isFile)
        m_model.m_subtitles->loadAutoDetectedSubtitles(url, generation);
    m_model.m_recentFilesManager->add(MediaItem::fromFileURL(url));
    loadTrackInfo(item, url, generation);
}

QCoro::Task<> PlayerOpening::loadTrackInfo(std::shared_ptr<PlayerItem> item, QUrl url, quint64 generation)
{
    QPointer<PlayerViewModel> self(&m_model);
    // The engine learns everything at once when the item is loaded; until then there is
    // nothing to read. A replaced item is left behind as soon as the wait notices it.
    while (item->status() == PlayerItem::Status::unknown) {
        co_await SignalWait(item.get(), &PlayerItem::statusChanged, kStatusWaitSlice);
        if (!self || !self->isCurrentOpening(generation))
            co_return;
    }
    const bool loaded = item->status() == PlayerItem::Status::readyToPlay;
    if (loaded) {
        if (!item->duration()) {
            co_await SignalWait(item.get(), &PlayerItem::durationChanged, kTrackValueWait);
            if (!self || !self->isCurrentOpening(generation))
                co_return;
        }
        m_model.setDuration(finiteOrZero(item->duration().value_or(0)));

        if (item->presentationSize().isEmpty()) {
            co_await SignalWait(item.get(), &PlayerItem::presentationSizeChanged, kTrackValueWait);
            if (!self || !self->isCurrentOpening(generation))
                co_return;
        }
        // No picture (an audio file) reports no size at all, which is not a ratio of 1.
        const QSize size = item->presentationSize();
        if (size.isValid() && size.width() != 0 && size.height() != 0)
            m_model.setVideoAspectRatio(std::abs(double(size.width()) / double(size.height())));
    }

    if (m_model.m_player->currentItem())
        loadAudioTracks();
    else
        m_model.setAudioTracks({});

    const auto positions = m_model.m_playbackPositionManager->loadPositions();
    const auto stored = positions.find(PlaybackPositionManager::key(url));
    if (stored != positions.end() && *stored > kResumeThreshold)
        m_model.seek(*stored);
}

void PlayerOpening::closeMedia()
{
    m_model.savePlaybackPosition();
    m_model.m_player->pause();
    stopObservingItem();
    ++m_model.m_openingGeneration;
    m_model.m_suppressNextPositionSave = false;
    m_model.m_currentItem.reset();
    m_model.m_player->replaceCurrentItem(nullptr);
    m_model.setHasCurrentItem(false);
    m_model.setIsPlaying(false);
    m_model.setCurrentTime(0);
    m_model.setDuration(0);
    m_model.setCurrentFileName(QString());
    m_model.setCurrentMediaURL(std::nullopt);
    m_model.setCurrentWebPlaybackContext(std::nullopt);
    m_model.setLastWebPlaybackProbe(std::nullopt);
    m_model.setHasAttemptedPlaylistNormalizationRecovery(false);
    cancelWebPlaybackProbe();
    removeRecoveryPlaylist(m_model.m_temporaryPlaylistURL);
    m_model.setTemporaryPlaylistURL(std::nullopt);
    m_model.setAudioTracks({});
    m_model.setMediaLoadingState(MediaLoadingState::idle());
    m_model.clearABRepeat();
}

void PlayerOpening::cancelWebPlaybackProbe()
{
    if (!m_webPlaybackProbe)
        return;
    m_webPlaybackProbe->disconnect(&m_model);
    m_webPlaybackProbe->cancel();
    m_webPlaybackProbe->deleteLater();
    m_webPlaybackProbe = nullptr;
}

QUrl PlayerOpening::playbackPositionURL(const PlayerItem& item) const
{
    if (m_servedRecoveryPlaylistURL && item.asset().url == *m_servedRecoveryPlaylistURL && m_model.m_currentMediaURL)
        return *m_model.m_currentMediaURL;
    return item.asset().url;
}

void PlayerOpening::observeItem(const std::shared_ptr<PlayerItem>& item)
{
    stopObservingItem();
    PlayerItem* raw = item.get();
    // Only this model's own current item is heard, and each handler is bound to the opening
    // it was made for, so a late signal of a replaced item never lands on its successor.
    const quint64 generation = m_model.m_openingGeneration;
    m_itemConnections << QObject::connect(raw, &PlayerItem::statusChanged, &m_model, [this, raw, generation] {
        if (m_model.isCurrentOpening(generation))
            handleItemStatus(raw);
    });
    // The end is handled on the next turn of the event loop: the engine's own pause at the end
    // of the item is then already behind us, and the item is not replaced inside its own signal.
    m_itemConnections << QObject::connect(
        raw, &PlayerItem::didPlayToEnd, &m_model,
        [this, generation] {
            if (m_model.isCurrentOpening(generation))
                m_model.handlePlayedToEnd();
        },
        Qt::QueuedConnection);
    m_itemConnections << QObject::connect(raw, &PlayerItem::playbackStalled, &m_model, [this, generation] {
        if (m_model.isCurrentOpening(generation))
            handleStall();
    });
    m_itemConnections << QObject::connect(raw, &PlayerItem::playbackStallEnded, &m_model, [this, generation] {
        if (m_model.isCurrentOpening(generation))
            handleStallEnded();
    });
    m_itemConnections << QObject::connect(raw, &PlayerItem::failedToPlayToEnd, &m_model,
                                 [this, generation](const MediaError& error) {
                                     if (m_model.isCurrentOpening(generation))
                                         handleFailedToPlayToEnd(error);
                                 });
    m_itemConnections << QObject::connect(raw, &PlayerItem::newErrorLogEntry, &m_model, [this, raw, generation] {
        if (m_model.isCurrentOpening(generation))
            handleErrorLogEntry(raw);
    });
    // The status at the start of the observation counts as its first value.
    handleItemStatus(raw);
}

void PlayerOpening::stopObservingItem()
{
    for (const auto& connection : std::as_const(m_itemConnections))
        QObject::disconnect(connection);
    m_itemConnections.clear();
}

void PlayerOpening::handleItemStatus(PlayerItem* item)
{
    switch (item->status()) {
    case PlayerItem::Status::failed:
        handleItemFailure(MediaAssetHelpers::userFacingMessage(item->error()), m_model.m_openingGeneration);
        break;
    case PlayerItem::Status::readyToPlay:
        m_model.setMediaLoadingState(MediaLoadingState::ready());
        break;
    case PlayerItem::Status::unknown:
        m_model.setMediaLoadingState(MediaLoadingState::loading());
        break;
    }
}

QCoro::Task<> PlayerOpening::handleItemFailure(QString message, quint64 generation)
{
    QPointer<PlayerViewModel> self(&m_model);
    // Also when a record exists: the HEAD's record may stand while the GET is pending.
    co_await waitForWebPlaybackProbe();
    if (!self || !self->isCurrentOpening(generation))
        co_return;
    if (shouldAttemptNormalizedHLSRecovery()) {
        m_model.setHasAttemptedPlaylistNormalizationRecovery(true);
        m_model.setMediaLoadingState(MediaLoadingState::loading());
        co_await attemptNormalizedHLSRecovery(message, generation);
        co_return;
    }
    m_model.setMediaLoadingState(MediaLoadingState::failed(message));
}

void PlayerOpening::handleStall()
{
    if (m_model.m_mediaLoadingState.isFailed())
        return;
    m_model.setMediaLoadingState(MediaLoadingState::stalled());
}

void PlayerOpening::handleStallEnded()
{
    // Data arrived again for the same item: it plays on, so the stall is over.
    if (m_model.m_mediaLoadingState.kind == MediaLoadingState::Kind::stalled)
        m_model.setMediaLoadingState(MediaLoadingState::ready());
}

void PlayerOpening::handleFailedToPlayToEnd(const MediaError& error)
{
    m_model.setMediaLoadingState(MediaLoadingState::failed(describeError(toPlatformError(error))));
}

void PlayerOpening::handleErrorLogEntry(PlayerItem* item)
{
    if (item->errorLog().isEmpty())
        return;
    const PlayerErrorLogEvent& event = item->errorLog().last();
    QStringList parts;
    if (event.errorComment)
        parts << *event.errorComment;
    parts << LocalizedText::errorCode(event.errorStatusCode);
    parts << QStringLiteral("uri=") + event.uri.value_or(QStringLiteral("unknown"));
    parts << QStringLiteral("server=") + event.serverAddress.value_or(QStringLiteral("unknown"));
    if (m_model.m_mediaLoadingState.kind == MediaLoadingState::Kind::loading)
        m_model.setMediaLoadingState(MediaLoadingState::failed(parts.join(QStringLiteral(" | "))));
}

void PlayerOpening::startWebPlaybackProbe(const QUrl& url, const std::optional<WebPlaybackContext>& context)
{
    cancelWebPlaybackProbe();
    auto* probe = new WebPlaybackProbe(NetworkSession::shared(), &m_model);
    m_webPlaybackProbe = probe;
    const quint64 generation = m_model.m_openingGeneration;
    QObject::connect(probe, &WebPlaybackProbe::recorded, &m_model, [this, generation](const WebPlaybackProbeResult& result) {
        if (m_model.isCurrentOpening(generation))
            m_model.setLastWebPlaybackProbe(result);
    });
    probe->start(url, context);
}

QCoro::Task<> PlayerOpening::waitForWebPlaybackProbe()
{
    QPointer<WebPlaybackProbe> probe(m_webPlaybackProbe);
    // The probe ends within its two time-outs; a cancelled one finishes at once.
    while (probe && !probe->isFinished())
        co_await SignalWait(probe.data(), &WebPlaybackProbe::finished, kStatusWaitSlice);
}

bool PlayerOpening::shouldAttemptNormalizedHLSRecovery() const
{
    if (m_model.m_hasAttemptedPlaylistNormalizationRecovery)
        return false;
    if (!m_model.m_currentMediaURL)
        return false;
    if (m_model.m_currentMediaURL->isLocalFile() || m_model.m_currentMediaURL->scheme() == QLatin1String("file"))
        return false;
    const QString extension = QFileInfo(m_model.m_currentMediaURL->path()).suffix().toLower();
    if (extension == QLatin1String("m3u8") || extension == QLatin1String("m3u"))
        return false;
    if (!m_model.m_lastWebPlaybackProbe)
        return false;
    const auto& preview = m_model.m_lastWebPlaybackProbe->bodyPreview;
    return preview && preview->startsWith(QLatin1String("#EXTM3U"));
}

QCoro::Task<> PlayerOpening::attemptNormalizedHLSRecovery(QString failureMessage, quint64 generation)
{
    QPointer<PlayerViewModel> self(&m_model);
    const auto fail = [this, &failureMessage] { m_model.setMediaLoadingState(MediaLoadingState::failed(failureMessage)); };
    const std::optional<QUrl> url = m_model.m_currentMediaURL;
    if (!url || url->isLocalFile() || url->scheme() == QLatin1String("file")) {
        fail();
        co_return;
    }
    const std::optional<WebPlaybackContext> context = m_model.m_currentWebPlaybackContext;

    const HLSRecovery::FetchResult fetched
        = co_await HLSRecovery::fetchMediaPlaylist(NetworkSession::shared(), *url, context);
    // A later opening or close owns the player now; this recovery's result is dropped.
    if (!self || !self->isCurrentOpening(generation))
        co_return;
    if (!fetched.playlist) {
        fail();
        co_return;
    }

    removeRecoveryPlaylist(m_model.m_temporaryPlaylistURL);
    const QUrl file = writeRecoveryPlaylist(fetched.playlist->rewritten);
    if (file.isEmpty()) {
        fail();
        co_return;
    }
    m_model.setTemporaryPlaylistURL(file);
    // Served over HTTP so mpv opens it with the network options: the page's context then goes
    // with every key and segment request, and the HLS demuxer gets no file access.
    const QUrl served = LocalPlaylistServer::shared().publish(file.toLocalFile());
    if (served.isEmpty()) {
        fail();
        co_return;
    }
    m_servedRecoveryPlaylistURL = served;

    auto item = PlayerItem::create(HLSRecovery::makeAsset(served, *fetched.playlist, context));
    observeItem(item);
    m_model.m_currentItem = item;
    m_model.m_player->replaceCurrentItem(item);
    m_model.m_player->setRate(m_model.m_playbackSpeed);
    m_model.m_player->play();
    m_model.setIsPlaying(true);
}

void PlayerOpening::removeRecoveryPlaylist(const std::optional<QUrl>& url)
{
    if (m_servedRecoveryPlaylistURL) {
        LocalPlaylistServer::shared().revoke(*m_servedRecoveryPlaylistURL);
        m_servedRecoveryPlaylistURL.reset();
    }
    ::removeRecoveryPlaylist(url);
}

void PlayerOpening::loadAudioTracks()
{
    if (!m_model.m_currentItem) {
        m_model.setAudioTracks({});
        return;
    }
    readAudioTracks(m_model.m_currentItem, m_model.m_openingGeneration);
}

QCoro::Task<> PlayerOpening::readAudioTracks(std::shared_ptr<PlayerItem> item, quint64 generation)
{
    QPointer<PlayerViewModel> self(&m_model);
    // The engine reports the track list beside the loaded state, not always before it.
    if (item->status() == PlayerItem::Status::readyToPlay && item->audioTracks().isEmpty()) {
        co_await SignalWait(item.get(), &PlayerItem::audioTracksChanged, kTrackValueWait);
        if (!self || !self->isCurrentOpening(generation))
            co_return;
    }
    if (item->status() != PlayerItem::Status::readyToPlay || item->audioTracks().isEmpty()) {
        m_model.setAudioTracks({});
        co_return;
    }
    const QList<AudioTrack>& tracks = item->audioTracks();
    m_model.setAudioTracks(AudioTrackDescriptions::describe(tracks));
    if (const auto selected = AudioTrackDescriptions::selectedIndex(tracks))
        m_model.setSelectedAudioTrackIndex(*selected);
}
