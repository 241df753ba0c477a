#pragma once

#include "core/WebPlaybackContext.h"
#include "hls/M3U8Parser.h"
#include "platform/MediaAsset.h"
#include "platform/MediaPlayer.h"
#include "playback/HLSRecovery.h"

#include <qcoro/qcorotask.h>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;
namespace WebContextFetch {
class Cancellation;
}

// The browser's preview player: one URL with its page's web playback context, play and pause,
// seek, volume and mute, time and duration for the overlay, and one recovery of a web stream
// whose item fails although its address delivers an HLS playlist.
//
// Contract:
// - Main thread only. It owns its own MediaPlayer (a child object, so the overlay's video
//   surface can let go of the handle on `destroyed` before the player frees it); it never
//   touches the main player.
// - Setters notify only on change; `volume` and `isMuted` reach the player on every set.
// - `stop()` (also run by `load` and the destructor) ends the tick, the item, the recovery in
//   flight (its request is aborted and any late result is dropped: every await re-checks the
//   load generation) and the temporary playlist with its loopback URL.
// - The recovery plays a rewritten copy of the media playlist from the private recovery folder,
//   served by LocalPlaylistServer::shared(), with the page's user agent, Referer and Origin on
//   every request and the page's cookies scoped to each request's host and path. Only http and
//   https addresses are fetched or played; nested master playlists are followed at most
//   `maximumMasterPlaylistDepth` levels.
class QuickViewPlayerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isSeeking READ isSeeking WRITE setIsSeeking NOTIFY isSeekingChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool isMuted READ isMuted WRITE setIsMuted NOTIFY isMutedChanged)
    Q_PROPERTY(QString mediaTitle READ mediaTitle NOTIFY mediaTitleChanged)
    Q_PROPERTY(std::optional<QUrl> mediaURL READ mediaURL NOTIFY mediaURLChanged)
    Q_PROPERTY(bool hasAttemptedHLSRecovery READ hasAttemptedHLSRecovery NOTIFY hasAttemptedHLSRecoveryChanged)
    Q_PROPERTY(std::optional<QUrl> temporaryPlaylistURL READ temporaryPlaylistURL NOTIFY temporaryPlaylistURLChanged)
public:
    // A master playlist may name another master; past this many levels the recovery gives up
    // (the main player's bound).
    static constexpr int maximumMasterPlaylistDepth = HLSRecovery::kMaxNestedMasterPlaylists;

    // `network`: where the probe and playlist requests go; nullptr: one manager shared by all
    // previews. The default player config draws through the render API (vo=libmpv).
    explicit QuickViewPlayerState(QObject* parent = nullptr);
    explicit QuickViewPlayerState(const MediaPlayer::Config& config, QNetworkAccessManager* network = nullptr,
                                  QObject* parent = nullptr);
    ~QuickViewPlayerState() override;

    MediaPlayer* player() const { return m_player; }

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double value);
    double duration() const { return m_duration; }
    bool isSeeking() const { return m_isSeeking; }
    void setIsSeeking(bool value);
    float volume() const { return m_volume; }
    void setVolume(float value);
    bool isMuted() const { return m_isMuted; }
    void setIsMuted(bool value);
    QString mediaTitle() const { return m_mediaTitle; }
    std::optional<QUrl> mediaURL() const { return m_mediaURL; }
    const std::optional<WebPlaybackContext>& playbackContext() const { return m_playbackContext; }
    bool hasAttemptedHLSRecovery() const { return m_hasAttemptedHLSRecovery; }
    std::optional<QUrl> temporaryPlaylistURL() const { return m_temporaryPlaylistURL; }
    // The loopback address the recovery item plays `temporaryPlaylistURL` from; empty without one.
    QUrl servedPlaylistURL() const { return m_servedPlaylistURL; }

    // Stops, then plays `url` (its asset: the context's user agent and the cookies that apply
    // to it; none for a file URL or without context).
    void load(const QUrl& url, const QString& title, const std::optional<WebPlaybackContext>& context);
    // Title, URL, context, volume, mute and seeking flag keep their values.
    void stop();
    void togglePlayPause();
    // Clamped to 0 … duration (not a number: 0); `currentTime` takes the target at once.
    void seek(double seconds);

signals:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void isSeekingChanged();
    void volumeChanged();
    void isMutedChanged();
    void mediaTitleChanged();
    void mediaURLChanged();
    void playbackContextChanged();
    void hasAttemptedHLSRecoveryChanged();
    void temporaryPlaylistURLChanged();
    // A recovery of the current load ended: `installed` when its item now plays. Not emitted
    // for a recovery that a stop or a newer load made stale.
    void hlsRecoveryFinished(bool installed);

private:
    struct FetchResult {
        bool ok = false;  // false: transport error, time-out, refused redirect or a stale load
        QByteArray body;
    };
    enum class RecoveryFailure { fetchFailed, writeFailed, stale };
    using RecoveryAsset = std::variant<MediaAsset, RecoveryFailure>;

    void startTimeObserver();
    void handleTimeTick(double seconds);
    void observeStatus(const std::shared_ptr<PlayerItem>& item);
    void handleItemReady(std::optional<double> duration);
    void handleItemFailed();
    void setIsPlaying(bool value);
    void setDuration(double value);
    void setHasAttemptedHLSRecovery(bool value);
    void setTemporaryPlaylistURL(const std::optional<QUrl>& value);
    void dropTemporaryPlaylist();
    bool isCurrentLoad(quint64 generation) const { return generation == m_loadGeneration; }

    QCoro::Task<> attemptHLSRecovery();
    QCoro::Task<bool> probeForHLS(QUrl url, quint64 generation);
    QCoro::Task<RecoveryAsset> makeRecoveryAsset(QUrl url, quint64 generation);
    // GET through WebContextFetch (the context's headers rebuilt at every redirect hop, http and
    // https only). A probe asks for a range and stops reading just past `probeBytes`.
    QCoro::Task<FetchResult> fetch(QUrl url, int timeoutMs, int probeBytes, quint64 generation);

    MediaPlayer* m_player = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    std::shared_ptr<WebContextFetch::Cancellation> m_fetchCancellation;  // the fetch in flight

    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isSeeking = false;
    float m_volume = 1.0f;
    bool m_isMuted = false;
    QString m_mediaTitle;
    std::optional<QUrl> m_mediaURL;
    std::optional<WebPlaybackContext> m_playbackContext;
    std::optional<int> m_timeObserverToken;
    QMetaObject::Connection m_statusObservation;
    bool m_hasAttemptedHLSRecovery = false;
    std::optional<QUrl> m_temporaryPlaylistURL;
    QUrl m_servedPlaylistURL;
    // Bumped by every stop (and so every load): a recovery that started under an older value
    // leaves the player alone.
    quint64 m_loadGeneration = 0;
};
