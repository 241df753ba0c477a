#pragma once

#include "core/WebPlaybackContext.h"
#include "platform/MediaError.h"

#include <QList>
#include <QMetaObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class PlayerItem;
class PlayerViewModel;
class WebPlaybackProbe;

// Opening and closing media for the player model, the observation of its current item, the
// track information read once the item is loaded, and the web side of an opening: the probe
// of a web stream and its one HLS recovery when the engine cannot play the address.
//
// Owned by the model and forwarded to by it; it works on the model's own state (the model is
// its friend) and keeps only what no one else reads: the probe, the served recovery playlist
// and the item connections. Main thread only. Every wait holds the model through a QPointer and
// the opening generation it started under, and drops its result when either has moved on.
class PlayerOpening {
public:
    explicit PlayerOpening(PlayerViewModel& model);
    PlayerOpening(const PlayerOpening&) = delete;
    PlayerOpening& operator=(const PlayerOpening&) = delete;

    void openMedia(const QUrl& url, const std::optional<WebPlaybackContext>& context);
    void closeMedia();
    // The observation of the current item; each handler is bound to the opening it was made for.
    void observeItem(const std::shared_ptr<PlayerItem>& item);
    void stopObservingItem();
    // The URL a position is stored under: the opened stream's own URL also while its recovery
    // playlist plays (the served playlist's URL is new at every recovery).
    QUrl playbackPositionURL(const PlayerItem& item) const;
    // Rebuilds `audioTracks` and the selected index from the current item's tracks.
    void loadAudioTracks();

private:
    QCoro::Task<> loadTrackInfo(std::shared_ptr<PlayerItem> item, QUrl url, quint64 generation);
    QCoro::Task<> readAudioTracks(std::shared_ptr<PlayerItem> item, quint64 generation);
    void handleItemStatus(PlayerItem* item);
    QCoro::Task<> handleItemFailure(QString message, quint64 generation);
    void handleStall();
    void handleStallEnded();
    void handleFailedToPlayToEnd(const MediaError& error);
    void handleErrorLogEntry(PlayerItem* item);

    // Starts the probe of a web stream (HEAD, then GET after 405 or 501), whose records land in
    // `lastWebPlaybackProbe` while its opening is current.
    void startWebPlaybackProbe(const QUrl& url, const std::optional<WebPlaybackContext>& context);
    // Waits until the probe of the current opening has finished (returns at once without one),
    // so a failure is judged on the probe's last record, not on a HEAD whose GET is pending.
    QCoro::Task<> waitForWebPlaybackProbe();
    // Cancels the probe of the previous opening; its late records are dropped.
    void cancelWebPlaybackProbe();
    // Whether a failed web stream gets its one HLS recovery: the mark is not set, the address is
    // a web address without a playlist extension, and the last probe record's body starts with
    // "#EXTM3U".
    bool shouldAttemptNormalizedHLSRecovery() const;
    // Fetches the playlist (first variant of a master, at most five nested), writes the
    // rewritten media playlist to the recovery folder, serves it from 127.0.0.1 and plays it
    // with the page's context; on any failure `failed` with the message. A result for an
    // opening that is no longer current is dropped.
    QCoro::Task<> attemptNormalizedHLSRecovery(QString failureMessage, quint64 generation);
    // Stops serving and removes the recovery playlist file (only a file of the recovery folder).
    void removeRecoveryPlaylist(const std::optional<QUrl>& url);

    PlayerViewModel& m_model;
    WebPlaybackProbe* m_webPlaybackProbe = nullptr;   // a child of the model; the current opening's probe
    std::optional<QUrl> m_servedRecoveryPlaylistURL;  // the recovery playlist as served to mpv
    QList<QMetaObject::Connection> m_itemConnections; // the observation of the current item
};
